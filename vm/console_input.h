// Console input services of interrupt 0 (functions 9, 10 and 11).
#ifndef W5VM_CONSOLE_INPUT_H
#define W5VM_CONSOLE_INPUT_H

#include "vm/cpu.h"

// Reads one line into cpu.input_str and converts its start: regi[reg]
// (function 9) or regd[reg] (function 10). A line that does not start with a
// number gives 0. When no line can be read, reports it and leaves the
// register unchanged. The program goes on in every case.
void input_integer(cpu_state &cpu, U1 reg);
void input_double(cpu_state &cpu, U1 reg);

// Function 11: reads at most limit characters into data memory at offset; a
// line end or the end of input is stored as 0 and ends the string. False,
// with the CPU ended, when those bytes do not lie inside data memory.
bool input_string(cpu_state &cpu, S8 limit, S8 offset);

#endif
