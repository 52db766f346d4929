// The conditions of breakpoints and watchpoints: two operands compared with
// ==, !=, <, >, <= or >=, or one operand that must not be zero.
#ifndef W5DB_CONDITION_H
#define W5DB_CONDITION_H

#include "debugger/operand.h"
#include "w5types.h"

#include <string>

enum compare_op : U1 {
    COMPARE_NOT_ZERO,   // a lone operand
    COMPARE_EQUAL,
    COMPARE_NOT_EQUAL,
    COMPARE_LESS,
    COMPARE_GREATER,
    COMPARE_LESS_EQUAL,
    COMPARE_GREATER_EQUAL,
};

struct condition {
    std::string text;       // as typed, without blanks at the ends
    operand left;
    U1 op;
    operand right;          // unless op is COMPARE_NOT_ZERO
};

// Parses "LEFT OP RIGHT" or "OPERAND". False with a one-line reason.
bool parse_condition(const std::string &text, const debug_symbols *symbols, condition &c, std::string &error);

// Whether c holds for cpu now. Integers compare as quadwords; when one side is
// a double both compare as doubles. False with a reason when an operand can't
// be read.
bool evaluate_condition(const condition &c, const cpu_state &cpu, const program_view &view, bool &holds,
                        std::string &error);

#endif
