#include "assembler/tokenizer.h"

#include "assembler/asm_state.h"
#include "assembler/diagnostics.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
bool is_hex_letter(U1 c) { return c >= 'A' && c <= 'F'; }
bool is_digit(U1 c) { return c >= '0' && c <= '9'; }

bool in_number_alphabet(U1 c)
{
    return is_digit(c) || is_hex_letter(c) || std::strchr("-+ .IWQ&$", c) != nullptr;
}

// Integer scan: digits, A to F and signs are kept; "&" and "$" pick the base,
// "W", "Q" and "I" mark the width and are dropped.
S2 scan_integer(const U1 *arg, S8 &n)
{
    S2 result = 0;
    for (; *arg; arg++) {
        U1 c = *arg;
        if (is_digit(c) || is_hex_letter(c) || c == '-' || c == '+') {
            // A letter from A to F is enough to select base 16 without "&": 1F is read as 31.
            if (is_hex_letter(c)) t_var.base = 16;
            t_var.digitstr[n++] = c;
            result = 1;
        } else if (c == '&') {
            t_var.base = 16;
        } else if (c == '$') {
            t_var.base = 2;
        } else if (c == 'W') {
            t_var.digitstr_type = DIGITS_WORD;
            result = 1;
        } else if (c == 'Q' || c == 'I') {
            t_var.digitstr_type = DIGITS_QUAD;
            result = 1;
        } else if (c == '.') {
            // check_number sends arguments with one point to scan_double, so a point seen here is
            // one of several, as in 1.2.3, and the argument is no number.
            return 0;
        } else if (c == ' ') {
            break;
        }
    }
    return result;
}

S2 scan_double(const U1 *arg, S8 &n)
{
    S2 result = 0;
    for (; *arg && *arg != ' '; arg++) {
        U1 c = *arg;
        // Only a capital E starts an exponent: 1.5E3 is accepted and gives 1500. Base and width
        // marks are refused here.
        if (!(is_digit(c) || c == '.' || c == '-' || c == '+' || c == 'E')) return 0;
        t_var.digitstr[n++] = c;
        result = 1;
    }
    return result;
}

// The number last recognised when it has the form of a decimal with an
// exponent and no decimal point ("1E3", "-2E+5"): it reads as hexadecimal,
// which get_temp_int points out. Empty otherwise.
std::string exponent_lookalike;

// Digits are required on both sides of the E and nothing may follow them, so 12E is not a match.
bool looks_like_decimal_exponent(const U1 *arg)
{
    const U1 *p = arg;
    if (*p == '+' || *p == '-') p++;
    if (!is_digit(*p)) return false;
    while (is_digit(*p)) p++;
    if (*p++ != 'E') return false;
    if (*p == '+' || *p == '-') p++;
    if (!is_digit(*p)) return false;
    while (is_digit(*p)) p++;
    return *p == 0;
}

// Keeps only the binary digits, without leading zeros.
void keep_binary_digits()
{
    // Writing in place works because out never gets ahead of in. The digits 0101 become 101, which
    // is 5; a lone 0 becomes empty, which strtoll reads as 0.
    S8 out = 0;
    for (S8 in = 0; t_var.digitstr[in]; in++) {
        U1 c = t_var.digitstr[in];
        if ((c == '0' && out > 0) || c == '1') t_var.digitstr[out++] = c;
    }
    t_var.digitstr[out] = 0;
}
} // namespace

S2 check_number(const U1 *arg)
{
    // Reset before any return, so a refused argument leaves no digits or base from the one before.
    t_var.digitstr_type = DIGITS_INT;
    t_var.base = 10;
    t_var.digitstr[0] = 0;
    exponent_lookalike.clear();
    if (arg[0] == '"' || arg[0] == 0) return 0;
    S8 dots = 0;
    for (const U1 *p = arg; *p; p++) {
        if (!in_number_alphabet(*p)) return 0;
        if (*p == '.') dots++;
    }
    if (dots == 1) t_var.digitstr_type = DIGITS_DOUBLE;
    S8 n = 0;
    S2 result = t_var.digitstr_type == DIGITS_DOUBLE ? scan_double(arg, n) : scan_integer(arg, n);
    t_var.digitstr[n] = 0;
    if (t_var.base == 2) keep_binary_digits();
    // With an explicit "&" the argument no longer starts like a decimal, so &1E3 is taken as
    // intended hexadecimal and brings no warning.
    if (result && t_var.digitstr_type == DIGITS_INT && looks_like_decimal_exponent(arg))
        exponent_lookalike = reinterpret_cast<const char *>(arg);
    return result;
}

S8 get_temp_int()
{
    const char *digits = reinterpret_cast<const char *>(t_var.digitstr);
    char *end = nullptr;
    S8 value = std::strtoll(digits, &end, t_var.base);
    if (*end != 0) {
        print_out("get_temp_int: error: make quadword!: linenum: %lli, '%s'\n", line_no(), digits);
        warn_at(linenum, "'%s' is read as %lli; the characters after the number are ignored", digits,
                static_cast<long long>(value));
    }
    if (!exponent_lookalike.empty())
        warn_at(linenum, "'%s' is read as the hexadecimal number %lli, not as a decimal with an exponent",
                exponent_lookalike.c_str(), static_cast<long long>(value));
    return value;
}

F8 get_temp_double()
{
    const char *digits = reinterpret_cast<const char *>(t_var.digitstr);
    errno = 0;
    F8 value = std::strtod(digits, nullptr);
    if (errno == ERANGE) {
        print_out("get_temp_double: error: make doublefloat!: linenum: %lli, '%s'\n", line_no(), digits);
        warn_at(linenum, "'%s' is out of the range of a double and is read as %g", digits, value);
    }
    return value;
}
