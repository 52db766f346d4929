#include "debugger/expression.h"

#include "debugger/symbols.h"
#include "debugger/words.h"

namespace {
bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// A register name (r0 to r255, f0 to f255, with or without '$'); false when
// word is not shaped like one. error is set when it is, but out of range.
bool parse_register(const std::string &word, U1 &kind, U1 &reg, std::string &error)
{
    size_t i = word.size() > 0 && word[0] == '$' ? 1 : 0;
    if (word.size() < i + 2 || (word[i] != 'r' && word[i] != 'f')) return false;
    for (size_t k = i + 1; k < word.size(); k++) {
        // A letter among the digits, as in r5x, makes this an ordinary name, to be looked up as a
        // variable later.
        if (word[k] < '0' || word[k] > '9') return false;
    }
    S8 number;
    // The shape already fits, so a number too big to parse and 256 alike return true with error
    // set; the caller must test error before it uses kind and reg.
    if (!parse_number(word.substr(i + 1), number) || number > 255) {
        error = "no register " + word + " (r0 to r255, f0 to f255)";
        return true;
    }
    kind = word[i] == 'r' ? EXPR_INT_REGISTER : EXPR_DOUBLE_REGISTER;
    reg = static_cast<U1>(number);
    return true;
}

// The offset after a register: "", "+8", "- 0x10".
bool parse_offset(const std::string &rest, S8 &offset, std::string &error)
{
    offset = 0;
    if (rest.empty()) return true;
    if (rest[0] != '+' && rest[0] != '-') {
        error = "expected + or - and a number after the register, not \"" + rest + "\"";
        return false;
    }
    std::string digits = trim(rest.substr(1));
    if (!parse_number(digits, offset) || digits[0] == '-' || digits[0] == '+') {
        error = "not a number: " + digits;
        return false;
    }
    // Negating in unsigned arithmetic avoids signed overflow; "- 0x10" arrives here as 16 and
    // leaves as -16.
    if (rest[0] == '-') offset = static_cast<S8>(0 - static_cast<U8>(offset));
    return true;
}
} // namespace

bool parse_expression(const std::string &text, const debug_symbols *symbols, expression &e, std::string &error)
{
    e = {EXPR_NUMBER, 0, 0, nullptr, 0, trim(text)};
    error.clear();
    const std::string &t = e.text;
    if (t.empty()) {
        error = "an expression is needed: a register, a variable or a number";
        return false;
    }
    if (parse_number(t, e.number)) return true;
    size_t end = t[0] == '$' ? 1 : 0;
    while (end < t.size() && is_name_char(t[end])) end++;
    std::string name = t.substr(0, end);
    std::string rest = trim(t.substr(end));
    if (name.empty() || name == "$") {
        error = "not an expression: " + t;
        return false;
    }
    U1 kind = EXPR_NUMBER;
    if (parse_register(name, kind, e.reg, error)) {
        if (!error.empty()) return false;
        e.kind = kind;
        if (kind == EXPR_DOUBLE_REGISTER && !rest.empty()) {
            error = "an offset goes with an integer register or sp, not with " + name;
            return false;
        }
        return parse_offset(rest, e.number, error);
    }
    std::string bare = name[0] == '$' ? name.substr(1) : name;
    if (bare == "ep" || bare == "pc") {
        e.kind = EXPR_POSITION;
        if (rest.empty()) return true;
        error = "an offset goes with an integer register or sp, not with " + name;
        return false;
    }
    if (bare == "sp") {
        e.kind = EXPR_STACK_POINTER;
        return parse_offset(rest, e.number, error);
    }
    const debug_variable *variable = symbols != nullptr ? find_variable(*symbols, name) : nullptr;
    if (variable == nullptr) {
        error = symbols == nullptr ? "no debug information: no variable names, only registers and addresses"
                                : "no variable or register named \"" + name + "\"";
        return false;
    }
    e.variable = variable;
    if (rest.empty()) {
        e.kind = EXPR_VARIABLE;
        return true;
    }
    if (rest[0] != '[' || rest.back() != ']') {
        error = "expected [INDEX] after " + name + ", not \"" + rest + "\"";
        return false;
    }
    std::string index = trim(rest.substr(1, rest.size() - 2));
    if (!parse_number(index, e.index) || e.index < 0) {
        error = "not an index: " + index;
        return false;
    }
    if (e.index >= variable->count) {
        error = std::string("index ") + std::to_string(e.index) + " is past the end of " + name + " (" +
                std::to_string(variable->count) + " elements)";
        return false;
    }
    e.kind = EXPR_ELEMENT;
    return true;
}
