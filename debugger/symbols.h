// Source lines and descriptions of code positions, from the symbol layer.
#ifndef W5DB_SYMBOLS_H
#define W5DB_SYMBOLS_H

#include "debugger/program_view.h"
#include "w5types.h"

#include <string>

// The source line of the instruction at position; 0 when unknown.
S8 line_of(const program_view &view, S8 position);

// "position 60 in :next at prog.w5asm:14", as far as it is known.
std::string describe_position(const program_view &view, S8 position);

#endif
