#include "debugger/operand.h"

#include "debugger/value_format.h"
#include "debugger/words.h"
#include "format/data_types.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {
// A double written as a number with a point or an exponent (1.5, -2e3, .5).
bool parse_double(const std::string &text, F8 &value)
{
    if (text.empty() || text.find_first_of(".eE") == std::string::npos) return false;
    size_t start = text[0] == '+' ? 1 : 0;
    const char *end = text.data() + text.size();
    auto result = std::from_chars(text.data() + start, end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

template <typename T>
T load_as(const U1 *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The element of type at p as the loads read it: bytes, words and doublewords unsigned.
scalar element_value(U1 type, const U1 *p)
{
    switch (type) {
    case WORD: return {false, load_as<U2>(p), 0};
    case DOUBLEWORD: return {false, load_as<uint32_t>(p), 0};
    case QUADWORD: return {false, load_as<S8>(p), 0};
    case DOUBLEFLOAT: return {true, 0, load_as<F8>(p)};
    default: return {false, *p, 0};
    }
}
} // namespace

bool parse_operand(const std::string &text, const debug_symbols *symbols, operand &o, std::string &error)
{
    o = {};
    if (parse_double(trim(text), o.double_constant)) {
        o.is_double_constant = true;
        o.e.text = trim(text);
        return true;
    }
    if (!parse_expression(text, symbols, o.e, error)) return false;
    if (o.e.kind == EXPR_VARIABLE && o.e.variable->count != 1) {
        error = o.e.text + " has " + std::to_string(o.e.variable->count) + " elements: name one, as " + o.e.text +
                "[0]";
        return false;
    }
    return true;
}

bool read_operand(const operand &o, const cpu_state *cpu, const program_view &view, scalar &value,
                  std::string &error)
{
    if (o.is_double_constant) {
        value = {true, 0, o.double_constant};
        return true;
    }
    const expression &e = o.e;
    bool needs_cpu = e.kind == EXPR_INT_REGISTER || e.kind == EXPR_DOUBLE_REGISTER || e.kind == EXPR_POSITION ||
                     e.kind == EXPR_STACK_POINTER;
    if (needs_cpu && cpu == nullptr) {
        error = "no CPU is stopped: registers can't be read now";
        return false;
    }
    switch (e.kind) {
    case EXPR_NUMBER: value = {false, e.number, 0}; return true;
    case EXPR_INT_REGISTER:
        value = {false, static_cast<S8>(static_cast<U8>(cpu->regi[e.reg]) + static_cast<U8>(e.number)), 0};
        return true;
    case EXPR_DOUBLE_REGISTER: value = {true, 0, cpu->regd[e.reg]}; return true;
    case EXPR_POSITION: value = {false, cpu->ep, 0}; return true;
    case EXPR_STACK_POINTER: value = {false, stack_pointer_address(view, *cpu) + e.number, 0}; return true;
    default: break;
    }
    S8 address, length;
    if (!expression_address(e, cpu, view, address, length, error)) return false;
    S8 size = element_size(*e.variable);
    if (address < 0 || address > view.data_size - size) {
        error = std::string("address ") + std::to_string(address) + " of " + e.text + " is outside data memory";
        return false;
    }
    value = element_value(e.variable->type, view.data + address);
    return true;
}

F8 as_double(const scalar &value)
{
    return value.is_double ? value.real : static_cast<F8>(value.integer);
}

bool as_integer(const scalar &value, S8 &integer)
{
    if (!value.is_double) {
        integer = value.integer;
        return true;
    }
    // The doubles from -2^63 up to below 2^63 have a quadword value.
    if (!(value.real >= -9223372036854775808.0 && value.real < 9223372036854775808.0)) return false;
    integer = static_cast<S8>(value.real);
    return true;
}
