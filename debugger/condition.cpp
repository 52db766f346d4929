#include "debugger/condition.h"

#include "debugger/words.h"

namespace {
struct op_spelling {
    const char *text;
    U1 op;
};

// Two-character operators first, so that "<=" is not read as "<".
const op_spelling operators[] = {
    {"==", COMPARE_EQUAL}, {"!=", COMPARE_NOT_EQUAL}, {"<=", COMPARE_LESS_EQUAL}, {">=", COMPARE_GREATER_EQUAL},
    {"<", COMPARE_LESS},   {">", COMPARE_GREATER},
};
const S8 operators_ind = static_cast<S8>(sizeof operators / sizeof operators[0]) - 1;

// The first place of a comparison character outside brackets, or npos.
size_t operator_place(const std::string &text)
{
    S8 depth = 0;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '[') depth++;
        else if (c == ']') depth--;
        else if (depth == 0 && (c == '=' || c == '!' || c == '<' || c == '>')) return i;
    }
    return std::string::npos;
}

template <typename T>
bool compare(U1 op, T a, T b)
{
    switch (op) {
    case COMPARE_EQUAL: return a == b;
    case COMPARE_NOT_EQUAL: return a != b;
    case COMPARE_LESS: return a < b;
    case COMPARE_GREATER: return a > b;
    case COMPARE_LESS_EQUAL: return a <= b;
    case COMPARE_GREATER_EQUAL: return a >= b;
    default: return a != b;
    }
}
} // namespace

bool parse_condition(const std::string &text, const debug_symbols *symbols, condition &c, std::string &error)
{
    c = {};
    c.text = trim(text);
    if (c.text.empty()) {
        error = "a condition is needed: OPERAND OP OPERAND with OP one of == != < > <= >=";
        return false;
    }
    size_t place = operator_place(c.text);
    if (place == std::string::npos) {
        c.op = COMPARE_NOT_ZERO;
        return parse_operand(c.text, symbols, c.left, error);
    }
    size_t length = 0;
    for (S8 i = 0; i <= operators_ind && length == 0; i++) {
        if (c.text.compare(place, std::char_traits<char>::length(operators[i].text), operators[i].text) == 0) {
            c.op = operators[i].op;
            length = std::char_traits<char>::length(operators[i].text);
        }
    }
    if (length == 0) {
        error = "not a comparison: \"" + c.text.substr(place) + "\" (== != < > <= >=)";
        return false;
    }
    std::string left = c.text.substr(0, place), right = c.text.substr(place + length);
    if (operator_place(right) != std::string::npos) {
        error = "one comparison only: " + c.text;
        return false;
    }
    if (trim(left).empty() || trim(right).empty()) {
        error = "a comparison needs a value on each side: " + c.text;
        return false;
    }
    return parse_operand(left, symbols, c.left, error) && parse_operand(right, symbols, c.right, error);
}

bool evaluate_condition(const condition &c, const cpu_state &cpu, const program_view &view, bool &holds,
                        std::string &error)
{
    scalar a, b{false, 0, 0};
    if (!read_operand(c.left, &cpu, view, a, error)) return false;
    if (c.op != COMPARE_NOT_ZERO && !read_operand(c.right, &cpu, view, b, error)) return false;
    if (a.is_double || b.is_double) holds = compare(c.op, as_double(a), as_double(b));
    else holds = compare(c.op, a.integer, b.integer);
    return true;
}
