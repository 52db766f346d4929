#include "debugger/assignment.h"

#include "debugger/value_format.h"
#include "debugger/words.h"
#include "format/data_types.h"

#include <cstdint>
#include <cstring>

namespace {
// The type of a {T} prefix: the units of x, in either case.
U1 memory_type_of(char letter)
{
    switch (letter) {
    case 'b': case 'B': return BYTE;
    case 'w': case 'W': return WORD;
    case 'd': case 'D': return DOUBLEWORD;
    case 'q': case 'Q': return QUADWORD;
    case 'f': case 'F': return DOUBLEFLOAT;
    default: return 0;
    }
}

bool parse_target(const std::string &text, const debug_symbols *symbols, assignment &a, std::string &error)
{
    if (!text.empty() && text[0] == '{') {
        if (text.size() < 3 || text[2] != '}' || memory_type_of(text[1]) == 0) {
            error = "expected {b}, {w}, {d}, {q} or {f} before the address, not \"" + text + "\"";
            return false;
        }
        a.memory_type = memory_type_of(text[1]);
        if (!parse_expression(text.substr(3), symbols, a.target, error)) return false;
        U1 k = a.target.kind;
        if (k != EXPR_NUMBER && k != EXPR_INT_REGISTER && k != EXPR_STACK_POINTER) {
            error = "the address after " + text.substr(0, 3) + " is a number, a register or sp (plus an offset)";
            return false;
        }
        return true;
    }
    if (!parse_expression(text, symbols, a.target, error)) return false;
    const expression &t = a.target;
    switch (t.kind) {
    case EXPR_INT_REGISTER:
        if (t.number == 0) return true;
        error = "an offset has no place to store: " + t.text;
        return false;
    case EXPR_DOUBLE_REGISTER:
    case EXPR_ELEMENT: return true;
    case EXPR_VARIABLE:
        if (t.variable->count == 1) return true;
        error = t.text + " has " + std::to_string(t.variable->count) + " elements: set one, as " + t.text + "[0]";
        return false;
    case EXPR_POSITION:
    case EXPR_STACK_POINTER: error = "can't set " + t.text + ": the machine keeps it"; return false;
    default: error = "can't set " + t.text + ": write {q}" + t.text + " to set data memory there"; return false;
    }
}

template <typename T>
void store_as(U1 *p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

bool store_element(U1 type, const scalar &value, U1 *p, std::string &error)
{
    if (type == DOUBLEFLOAT) {
        store_as<F8>(p, as_double(value));
        return true;
    }
    S8 integer;
    if (!as_integer(value, integer)) {
        error = "the value does not fit a whole number";
        return false;
    }
    // The low bytes, as the machine's stores write them.
    switch (type) {
    case WORD: store_as(p, static_cast<U2>(integer)); break;
    case DOUBLEWORD: store_as(p, static_cast<uint32_t>(integer)); break;
    case QUADWORD: store_as(p, integer); break;
    default: *p = static_cast<U1>(integer); break;
    }
    return true;
}
} // namespace

bool parse_assignment(const std::string &text, const debug_symbols *symbols, assignment &a, std::string &error)
{
    a = {};
    std::string t = trim(text);
    size_t equals = t.find('=');
    if (equals == std::string::npos || (equals + 1 < t.size() && t[equals + 1] == '=')) {
        error = "usage: set var TARGET = VALUE";
        return false;
    }
    std::string target = trim(t.substr(0, equals)), value = trim(t.substr(equals + 1));
    if (target.empty() || value.empty()) {
        error = "usage: set var TARGET = VALUE";
        return false;
    }
    return parse_target(target, symbols, a, error) && parse_operand(value, symbols, a.value, error);
}

bool perform_assignment(const assignment &a, cpu_state *cpu, const program_view &view, S8 &address, S8 &length,
                        std::string &error)
{
    address = length = 0;
    scalar value;
    if (!read_operand(a.value, cpu, view, value, error)) return false;
    const expression &t = a.target;
    bool needs_cpu = a.memory_type != 0 ? t.kind != EXPR_NUMBER : t.kind == EXPR_INT_REGISTER || t.kind == EXPR_DOUBLE_REGISTER;
    if (needs_cpu && cpu == nullptr) {
        error = "no CPU is stopped: registers can't be read or set now";
        return false;
    }
    if (a.memory_type == 0 && t.kind == EXPR_INT_REGISTER) {
        if (!as_integer(value, cpu->regi[t.reg])) {
            error = "the value does not fit a whole number";
            return false;
        }
        return true;
    }
    if (a.memory_type == 0 && t.kind == EXPR_DOUBLE_REGISTER) {
        cpu->regd[t.reg] = as_double(value);
        return true;
    }
    U1 type = a.memory_type != 0 ? a.memory_type : t.variable->type;
    S8 unused;
    if (!expression_address(t, cpu, view, address, unused, error)) return false;
    length = type_element_size(type) > 0 ? type_element_size(type) : 1;
    if (address < 0 || address > view.data_size - length) {
        error = std::string("address ") + std::to_string(address) + " is outside data memory (0 to " +
                std::to_string(view.data_size - 1) + ")";
        return false;
    }
    return store_element(type, value, view.data + address, error);
}
