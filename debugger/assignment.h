// set var: storing a value into a register, a variable of one element, an
// element, or data memory as {TYPE}ADDRESS.
#ifndef W5DB_ASSIGNMENT_H
#define W5DB_ASSIGNMENT_H

#include "debugger/operand.h"
#include "w5types.h"

#include <string>

struct assignment {
    expression target;      // a register, a variable or an element; the address when memory_type is set
    U1 memory_type;         // {b} {w} {d} {q} {f}: the data type stored at the address; 0 otherwise
    operand value;
};

// Parses "TARGET = VALUE". TARGET is r0..r255, f0..f255, a variable of one
// element, an element, or {T}ADDRESS with T one of b w d q f (the units of x)
// and ADDRESS a number, a register plus an offset or sp plus an offset.
bool parse_assignment(const std::string &text, const debug_symbols *symbols, assignment &a, std::string &error);

// Stores the value as the machine's stores do: the low bytes of a whole
// number into bytes, words and doublewords; a double into a whole-number
// target without its fraction. Returns the first data address written and
// the length (0 for a register). False with a reason.
bool perform_assignment(const assignment &a, cpu_state *cpu, const program_view &view, S8 &address, S8 &length,
                        std::string &error);

#endif
