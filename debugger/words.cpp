/*
 * Splits command text at blanks and reads whole numbers from it, keeping nothing between calls.
 * What first_word leaves in rest is already trimmed, so a caller can pass rest back in until it is
 * empty.
 */
#include "debugger/words.h"

#include <cerrno>
#include <cstdlib>

namespace {
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
} // namespace

std::string trim(const std::string &text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) begin++;
    while (end > begin && is_blank(text[end - 1])) end--;
    return text.substr(begin, end - begin);
}

std::string first_word(const std::string &text, std::string &rest)
{
    // t is a copy, so text and rest may be the same string.
    std::string t = trim(text);
    size_t end = 0;
    while (end < t.size() && !is_blank(t[end])) end++;
    rest = trim(t.substr(end));
    return t.substr(0, end);
}

bool parse_number(const std::string &text, S8 &value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    // strtoull would skip blanks, take a second sign and stop at the first bad character, so each
    // digit is checked first.
    for (size_t k = i; k < text.size(); k++) {
        char c = text[k];
        bool digit = (c >= '0' && c <= '9') ||
                     (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) return false;
    }
    errno = 0;
    unsigned long long magnitude = std::strtoull(text.c_str() + i, nullptr, base);
    if (errno == ERANGE) return false;
    // The negative side reaches one further: -9223372036854775808 has magnitude 2^63, and 0 -
    // magnitude wraps to those same bits, the lowest S8.
    const unsigned long long limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
    if (magnitude > limit) return false;
    value = negative ? static_cast<S8>(0 - magnitude) : static_cast<S8>(magnitude);
    return true;
}
