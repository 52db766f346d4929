#include "lib-func/closest_name.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

bool same_letter(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Edits between a and b (the optimal string alignment distance), with a
// change of case costing nothing. Three rows of the table: O(|a| * |b|).
size_t edit_distance(const char *a, const char *b)
{
    const size_t n = std::strlen(a), m = std::strlen(b);
    std::vector<size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; j++) previous[j] = j;
    for (size_t i = 1; i <= n; i++) {
        current[0] = i;
        for (size_t j = 1; j <= m; j++) {
            size_t change = previous[j - 1] + (same_letter(a[i - 1], b[j - 1]) ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, change});
            if (i > 1 && j > 1 && same_letter(a[i - 1], b[j - 2]) && same_letter(a[i - 2], b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

} // namespace

const char *closest_name(const char *word, const char *const *names, size_t count)
{
    const size_t length = std::strlen(word);
    const size_t allowed = length > 0 ? (length - 1) / 2 : 0;
    const char *best = nullptr;
    size_t best_distance = allowed + 1;
    for (size_t i = 0; i < count; i++) {
        size_t distance = edit_distance(word, names[i]);
        if (distance < best_distance) {
            best = names[i];
            best_distance = distance;
        }
    }
    return best;
}
