// The expressions of print, display, x and watch: registers, a register plus
// an offset, variables and their elements, numbers.
#ifndef W5DB_EXPRESSION_H
#define W5DB_EXPRESSION_H

#include "format/debug_symbols.h"
#include "w5types.h"

#include <string>

enum expression_kind : U1 {
    EXPR_NUMBER,            // 42, 0x2a
    EXPR_INT_REGISTER,      // r5, $r5, r5+8, r5-8
    EXPR_DOUBLE_REGISTER,   // f3, $f3
    EXPR_POSITION,          // ep: the code position of the CPU
    EXPR_STACK_POINTER,     // sp: the data address of the CPU's stack pointer, plus an offset
    EXPR_VARIABLE,          // table
    EXPR_ELEMENT,           // table[3]
};

struct expression {
    U1 kind;
    U1 reg;                             // the register's number
    S8 number;                          // the number, or the offset added to a register or sp
    const debug_variable *variable;     // EXPR_VARIABLE and EXPR_ELEMENT
    S8 index;                           // EXPR_ELEMENT
    std::string text;                   // as typed, without blanks at the ends
};

// Parses text; symbols may be nullptr (no variables then). False with a
// one-line reason.
bool parse_expression(const std::string &text, const debug_symbols *symbols, expression &e, std::string &error);

#endif
