#include "modules/string/regex_limits.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

constexpr S8 too_many = regex_max_items + 1;
// Repetitions nested deeper than this make the platform's compiler take
// exponential time when the repeated parts can match nothing: "(((a?){,5}){,5})+"
// with 62 items ran for minutes.
constexpr S8 deepest_repetition = 2;

S8 capped_product(S8 a, S8 b)
{
    return a != 0 && b > too_many / a ? too_many : (a * b < too_many ? a * b : too_many);
}

S8 capped_sum(S8 a, S8 b)
{
    return a + b < too_many ? a + b : too_many;
}

// The items of one open group: the finished pieces of its branches, and the
// last piece, which a repetition that follows multiplies; and how deep
// repetitions nest in them.
struct group_items {
    S8 done;
    S8 last;
    S8 done_depth;
    S8 last_depth;
};

// Reads a count of an interval at p; the value, capped.
S8 read_count(const char *&p)
{
    S8 n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) n = capped_sum(capped_product(n, 10), *p++ - '0');
    return n;
}

// Reads an interval "{m}", "{m,}", "{m,n}", "{,n}" or "{,}" (the platform's
// engine takes a missing lower count as 0) after its brace; the copies the
// compiled form makes of the repeated part, or 0 when no interval follows
// (the brace is then an ordinary character).
S8 read_interval(const char *&p)
{
    const char *q = p;
    const bool has_low = std::isdigit(static_cast<unsigned char>(*q));
    if (!has_low && *q != ',') return 0;
    S8 low = has_low ? read_count(q) : 0, high = low;
    if (*q == ',') {
        q++;
        high = std::isdigit(static_cast<unsigned char>(*q)) ? read_count(q) : capped_sum(low, 1);
    }
    if (*q != '}') return 0;
    p = q + 1;
    return high > low ? (high > 1 ? high : 1) : (low > 1 ? low : 1);
}

// Skips a bracket expression whose "[" is at p[-1]; p ends after its "]".
void skip_bracket(const char *&p)
{
    if (*p == '^') p++;
    if (*p == ']') p++;
    while (*p && *p != ']') {
        if (p[0] == '[' && (p[1] == ':' || p[1] == '=' || p[1] == '.')) {
            const char kind = p[1];
            p += 2;
            while (*p && !(p[0] == kind && p[1] == ']')) p++;
            if (*p) p += 2;
        } else {
            p++;
        }
    }
    if (*p) p++;
}

} // namespace

regex_cost regex_items(const char *pattern)
{
    std::vector<group_items> groups{{0, 0, 0, 0}};
    const char *p = pattern;
    bool after_repetition = false;
    while (*p) {
        group_items &g = groups.back();
        const char c = *p++;
        S8 copies = 0;
        if (c == '*' || c == '?') copies = 1;
        else if (c == '+') copies = 2;
        else if (c == '{') copies = read_interval(p);
        if (copies > 0) {
            if (after_repetition) return {0, "a repetition of a repetition is not allowed"};
            after_repetition = true;
            g.last = capped_product(g.last, copies);
            if (++g.last_depth > deepest_repetition) return {0, "repetitions nested more than two deep are not allowed"};
            continue;
        }
        after_repetition = false;
        if (c == '|') {
            g.done = capped_sum(g.done, g.last);
            g.last = 0;
            g.done_depth = std::max(g.done_depth, g.last_depth);
            g.last_depth = 0;
            continue;
        }
        if (c == '(') {
            groups.push_back({0, 0, 0, 0});
            continue;
        }
        S8 item = 1, item_depth = 0;
        if (c == ')' && groups.size() > 1) {
            item = capped_sum(capped_sum(g.done, g.last), 1);
            item_depth = std::max(g.done_depth, g.last_depth);
            groups.pop_back();
        } else if (c == '[') {
            skip_bracket(p);
        } else if (c == '\\' && *p) {
            if (*p >= '1' && *p <= '9') return {0, "back-references (\\1 to \\9) are not allowed"};
            p++;
        }
        group_items &outer = groups.back();
        outer.done = capped_sum(outer.done, outer.last);
        outer.last = item;
        outer.done_depth = std::max(outer.done_depth, outer.last_depth);
        outer.last_depth = item_depth;
    }
    S8 total = 0;
    for (const group_items &g : groups) total = capped_sum(total, capped_sum(g.done, g.last));
    return {total, nullptr};
}

bool regex_pattern_allowed(const char *pattern)
{
    const regex_cost cost = regex_items(pattern);
    if (cost.refusal) {
        std::fprintf(stderr, "string_regex: ERROR: %s: '%s'\n", cost.refusal, pattern);
        return false;
    }
    if (cost.items > regex_max_items) {
        std::fprintf(stderr,
                     "string_regex: ERROR: pattern too large: more than %lli items once its repetitions are "
                     "multiplied out: '%s'\n",
                     static_cast<long long>(regex_max_items), pattern);
        return false;
    }
    return true;
}
