// The values that conditions compare and assignments store: registers,
// variables of one element, elements, ep, sp and constants (whole numbers
// and doubles), read as one integer or one double.
#ifndef W5DB_OPERAND_H
#define W5DB_OPERAND_H

#include "debugger/expression.h"
#include "debugger/program_view.h"
#include "vm/cpu.h"
#include "w5types.h"

#include <string>

struct scalar {
    bool is_double;
    S8 integer;
    F8 real;
};

struct operand {
    expression e;            // unless it is a double constant
    bool is_double_constant;
    F8 double_constant;
};

// Parses a constant (42, -7, 0x1f, 1.5, -2e3) or an expression that names one
// value. False with a one-line reason (a variable of several elements among them).
bool parse_operand(const std::string &text, const debug_symbols *symbols, operand &o, std::string &error);

// The value of o now; cpu may be nullptr when o reads no register. False with a reason.
bool read_operand(const operand &o, const cpu_state *cpu, const program_view &view, scalar &value,
                  std::string &error);

// The value as a double, and as a whole number (false when a double has no
// whole number in the range of a quadword).
F8 as_double(const scalar &value);
bool as_integer(const scalar &value, S8 &integer);

#endif
