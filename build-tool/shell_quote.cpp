#include "build-tool/shell_quote.h"

#include <cstring>

namespace {
bool is_plain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("_./+-=:,%@^", c) != nullptr;
}

bool breaks_unquoted(char c)
{
    return std::strchr(" \t\n'\"\\;&|<>()`", c) != nullptr;
}
} // namespace

std::string shell_name(const std::string &name, quote_rule rule)
{
    bool quote = name.empty() && rule == quote_rule::when_special;
    for (char c : name) {
        if (rule == quote_rule::when_special ? !is_plain(c) : breaks_unquoted(c)) quote = true;
    }
    if (!quote) return name;
    std::string word = "'";
    for (char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}
