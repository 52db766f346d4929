// Names and source lines of code positions and data addresses.
#ifndef W5DB_SYMBOLS_H
#define W5DB_SYMBOLS_H

#include "debugger/program_view.h"
#include "w5types.h"

#include <string>

// The label at or closest before position, or nullptr.
const debug_label *label_containing(const debug_info &info, S8 position);

// The label named name (with or without its leading ':'), or nullptr.
const debug_label *find_label(const debug_info &info, const std::string &name);

const debug_variable *find_variable(const debug_info &info, const std::string &name);

// The variable whose bytes include address, or nullptr.
const debug_variable *variable_at(const debug_info &info, S8 address);

// Size in bytes of a variable's element, 1 for unknown types.
S8 element_size(const debug_variable &variable);

// The source line of the instruction at position; 0 when unknown.
S8 line_of(const program_view &view, S8 position);

// "position 60 in :next at prog.w5asm:14", as far as it is known.
std::string describe_position(const program_view &view, S8 position);

#endif
