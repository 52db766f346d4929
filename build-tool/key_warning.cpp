#include "build-tool/key_warning.h"

#include "build-tool/list_parser.h"
#include "build-tool/single_values.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {
// "strip" is the one key that takes no value.
std::vector<std::string> known_keys()
{
    std::vector<std::string> keys = list_keys();
    for (const std::string &key : single_value_keys()) keys.push_back(key);
    keys.push_back("strip");
    return keys;
}

std::string lower(const std::string &text)
{
    std::string out = text;
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Insertions, deletions and substitutions that turn a into b.
std::size_t edit_distance(const std::string &a, const std::string &b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); j++) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); i++) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); j++) {
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string trimmed(const std::string &text)
{
    std::string::size_type start = text.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}
} // namespace

std::string nearest_key(const std::string &word)
{
    // Keys are at most 11 characters: a longer word is compared by its length.
    const std::string folded = lower(word.substr(0, 32));
    std::string best;
    std::size_t best_distance = 3;  // more edits than this and the word is no typo of a key
    for (const std::string &key : known_keys()) {
        std::size_t distance = edit_distance(folded, key);
        if (distance < best_distance) {
            best = key;
            best_distance = distance;
        }
    }
    return best;
}

void warn_unknown_key(const char *makefile, S8 number, const std::string &line)
{
    if (line.empty() || line[0] == '#' || line.find('[') != std::string::npos) return;
    std::string::size_type eq = line.find('=');
    if (eq == std::string::npos) return;
    for (const std::string &key : known_keys()) {
        if (line.find(key) != std::string::npos) return;
    }
    const std::string word = trimmed(line.substr(0, eq));
    if (word.empty()) return;
    const std::string key = nearest_key(word);
    std::fprintf(stderr, "%s:%lli: warning: unknown key '%s'", makefile, static_cast<long long>(number),
                 word.c_str());
    if (!key.empty()) std::fprintf(stderr, "; did you mean '%s'?", key.c_str());
    std::fprintf(stderr, "\n");
}
