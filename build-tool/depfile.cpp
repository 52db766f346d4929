/*
 * Splits dependency text into words in one pass. The parser undoes escapes as it builds a word,
 * and add_word decides at the word's end whether to keep it as a prerequisite or drop it as a
 * target. Whether the last character was escaped travels along, so that a name truly ending in a
 * colon is kept.
 */
#include "build-tool/depfile.h"

namespace {
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Adds one word: a word ending in ':' (or a lone ':') names targets.
void add_word(std::vector<std::string> &names, std::string &word, bool escaped_end)
{
    if (word.empty()) return;
    if (word == ":") {
        // In "a.o : a.c" the name a.o was already added when the lone colon arrives, so it is
        // taken back.
        if (!names.empty()) names.pop_back();
    } else if (word.back() == ':' && !escaped_end) {
        // a target, not a prerequisite
    } else {
        names.push_back(word);
    }
    word.clear();
}
} // namespace

std::vector<std::string> parse_depfile(const std::string &text)
{
    std::vector<std::string> names;
    std::string word;
    bool escaped_end = false;
    for (std::string::size_type i = 0; i < text.size(); i++) {
        char c = text[i];
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\\' && (next == '\n' || next == '\r')) {
            add_word(names, word, escaped_end);
            i++;
            if (i + 1 < text.size() && text[i + 1] == '\n' && next == '\r') i++;
            continue;
        }
        if (c == '\\' && (next == ' ' || next == '#' || next == ':' || next == '\\')) {
            word += next;
            escaped_end = true;
            i++;
            continue;
        }
        if (c == '$' && next == '$') {
            word += '$';
            escaped_end = false;
            i++;
            continue;
        }
        if (is_blank(c)) {
            add_word(names, word, escaped_end);
            continue;
        }
        word += c;
        escaped_end = false;
        // A colon inside a word, as in "c:/x.h", stays part of the name.
        if (c == ':' && (next == '\0' || is_blank(next))) add_word(names, word, false);
    }
    add_word(names, word, escaped_end);
    return names;
}
