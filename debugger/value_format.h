// Values of registers, variables, data memory and the data stack as text.
#ifndef W5DB_VALUE_FORMAT_H
#define W5DB_VALUE_FORMAT_H

#include "debugger/expression.h"
#include "debugger/program_view.h"
#include "vm/cpu.h"
#include "w5types.h"

#include <string>

// The shortest text that reads back as the same double.
std::string format_double(F8 value);

// One element of a data type at p (host order): bytes and words unsigned as
// the loads read them, quadwords signed, doubles as doubles.
std::string format_element(U1 type, const U1 *p);

// count elements of type from p: "{1, 2, 3}"; byte arrays holding text as a
// quoted string. Long arrays end in "...".
std::string format_elements(U1 type, const U1 *p, S8 count);

// The data address and length that an expression names (x and watch):
// variables and elements their bytes, integer registers and sp their value.
// False with a reason for registers of doubles and for positions.
bool expression_address(const expression &e, const cpu_state *cpu, const program_view &view, S8 &address,
                        S8 &length, std::string &error);

// "r5 = 42", "table: Q[4] at 24 = {10, 20, 30, 40}"; cpu may be nullptr
// when no CPU is stopped (registers can't be read then). False with a reason.
bool format_print(const expression &e, const cpu_state *cpu, const program_view &view, std::string &text,
                  std::string &error);

// Lines of data memory from address: count units of unit_size bytes (1, 2,
// 4 or 8; doubles when as_double), with the variable names at line starts.
bool format_memory(const program_view &view, S8 address, S8 count, S8 unit_size, bool as_double,
                   std::string &text, std::string &error);

// The data stack of cpu from its top: 8-byte groups as quadwords and bytes.
std::string format_stack(const program_view &view, const cpu_state &cpu);

// The position, the stack pointer and every non-zero register of cpu.
std::string format_registers(const program_view &view, const cpu_state &cpu);

// Offset of the CPU's stack pointer in data memory.
S8 stack_pointer_address(const program_view &view, const cpu_state &cpu);

#endif
