// One instruction of code memory written as source: "jsr, :print_term".
#ifndef W5DB_INSTRUCTION_TEXT_H
#define W5DB_INSTRUCTION_TEXT_H

#include "debugger/program_view.h"
#include "w5types.h"

#include <string>

// The instruction at position (an instruction start) with its operands;
// labels and variables by name where the debug information knows them.
std::string instruction_text(const program_view &view, S8 position);

// Length in bytes of the instruction at position, 0 when none begins there.
S8 instruction_size(const program_view &view, S8 position);

#endif
