/*
 * Scans one makefile line by index and copies out single values. Both get_assign functions clear
 * dest first, collect characters in a local string through store, and assign dest at the end, so a
 * failed read never leaves a partial value. Signed indexes let -1 stand for "not found" and pass
 * through inside, which rejects it.
 */
#include "build-tool/value_reader.h"

#include <cstdio>

namespace {
const S8 outside = -1;

bool inside(const std::string &line, S8 start)
{
    return start >= 0 && start < static_cast<S8>(line.size());
}

// Appends c unless the value is already full; the caller stops on false.
bool store(std::string &value, char c, S8 limit)
{
    // With a limit of 4096 the value holds at most 4095 characters.
    if (static_cast<S8>(value.size()) >= limit - 1) {
        std::printf("get_assign: ERROR return buffer overflow!\n");
        return false;
    }
    value.push_back(c);
    return true;
}
} // namespace

S8 search_char(const std::string &text, char c, S8 start)
{
    if (!inside(text, start)) return outside;
    std::string::size_type pos = text.find(c, static_cast<std::string::size_type>(start));
    return pos == std::string::npos ? outside : static_cast<S8>(pos);
}

S2 get_assign(const std::string &line, std::string &dest, S8 limit, S8 start)
{
    dest.clear();
    if (!inside(line, start)) return -1;
    std::string value;
    bool quoted = false;
    for (S8 i = start; i < static_cast<S8>(line.size()); i++) {
        char c = line[i];
        // Tests the value, not the quote state, so spaces right after an opening quote are skipped
        // as well.
        if (c == ' ' && value.empty()) continue;
        if (c == '"') {
            if (quoted) break;
            quoted = true;
            continue;
        }
        if (c == ']') break;
        if (c == ',') {
            if (quoted) continue;
            break;
        }
        if (c == ' ' && !quoted) break;
        if (!store(value, c, limit)) return 1;
    }
    dest = value;
    return 0;
}

S2 get_assign_in_quote(const std::string &line, std::string &dest, S8 limit, S8 start)
{
    dest.clear();
    if (!inside(line, start)) return -1;
    std::string value;
    const S8 len = static_cast<S8>(line.size());
    S8 i = start;
    // Text before the quote belongs to the value: reading ' "-O2"' gives " -O2" with its space.
    for (; i < len && line[i] != '"'; i++) {
        if (!store(value, line[i], limit)) return 1;
    }
    i++;  // past the opening quote
    if (i >= len) return -1;
    // Taken without a test, even if it is a quote: '"" x"' yields '" x'.
    if (!store(value, line[i], limit)) return 1;
    for (i++; i < len && line[i] != '"'; i++) {
        if (!store(value, line[i], limit)) return 1;
    }
    if (i >= len) return -1;
    dest = value;
    return 0;
}

void get_env_var(std::string &text)
{
    // Removes the first character whatever it is, so the caller checks for '$' beforehand.
    if (!text.empty()) text.erase(0, 1);
}

void remove_newline(std::string &text)
{
    if (!text.empty() && text.back() == '\n') text.pop_back();
}
