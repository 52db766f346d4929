#include "modules/string/regex_limits.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <vector>

namespace {

constexpr S8 too_many = regex_max_items + 1;
// Repetitions nested deeper than this make the platform's compiler take
// exponential time when the repeated parts can match nothing: "(((a?){,5}){,5})+"
// with 62 items ran for minutes.
constexpr S8 deepest_repetition = 2;
// Each choice between alternatives that both match nothing ("(|$)", "(a?|b?)",
// each optional copy of a part that can match nothing as in "()?" or
// "(){0,4}") doubles the compiler's work on what follows: "(|$){25,}" ran for
// minutes, and so did 56 such copies among "()*" and "(a?|b?)".
constexpr S8 most_empty_choices = 16;
// Anchors in a row take the compiler memory growing with nearly the cube of
// their number: 800 "^" took 690 MB.
constexpr S8 most_anchors = 100;
// Anchors and word boundaries make the compiler copy the closures of the
// parts that can match nothing once per kind of context: its memory grows
// with (anchors + boundaries) * (1 + boundaries) * (such parts)^2, "such
// parts" counting every piece that can match nothing, the anchors among them,
// and once more with (1 + the optional copies of such parts): a range of
// counts nests its optional copies one inside the next. 32 "^" among 900 "()"
// took 354 MB, 84 "^", 16 "(\b)" and 100 "()" 1.8 GB, "^(){0,8}(){0,8}(){0,8}(){0,8}"
// before 300 "()" 81 MB; up to this bound it stays below 48 MB.
constexpr S8 most_anchored_closures = 1'300'000;

S8 capped_product(S8 a, S8 b)
{
    return a != 0 && b > too_many / a ? too_many : (a * b < too_many ? a * b : too_many);
}

S8 capped_sum(S8 a, S8 b)
{
    return a + b < too_many ? a + b : too_many;
}

// What a finished piece of a pattern costs: its items, how deep repetitions
// nest in it, how many choices between alternatives that both match nothing,
// anchors, word boundaries, pieces that can match nothing (itself included)
// and optional copies of such pieces it holds (repetitions multiplied out),
// and whether it can match nothing.
struct piece {
    S8 items = 0;
    S8 depth = 0;
    S8 empty_choices = 0;
    S8 anchors = 0;
    S8 boundaries = 0;
    S8 empty_parts = 0;
    S8 optional_copies = 0;
    bool can_be_empty = true;
};

// One open group: its finished pieces, the last piece (which a repetition
// that follows changes), whether the branch read so far can match nothing
// and how many of its branches can.
struct group_items {
    piece done;
    piece last;
    bool has_last = false;
    bool branch_can_be_empty = true;
    S8 empty_branches = 0;
};

void finish_last(group_items &g)
{
    if (!g.has_last) return;
    g.done.items = capped_sum(g.done.items, g.last.items);
    g.done.depth = std::max(g.done.depth, g.last.depth);
    g.done.empty_choices = capped_sum(g.done.empty_choices, g.last.empty_choices);
    g.done.anchors = capped_sum(g.done.anchors, g.last.anchors);
    g.done.boundaries = capped_sum(g.done.boundaries, g.last.boundaries);
    g.done.empty_parts = capped_sum(g.done.empty_parts, g.last.empty_parts);
    g.done.optional_copies = capped_sum(g.done.optional_copies, g.last.optional_copies);
    g.branch_can_be_empty = g.branch_can_be_empty && g.last.can_be_empty;
    g.has_last = false;
}

// Ends a branch at "|" or ")"; the choice that "|" makes is an item of its own.
void end_branch(group_items &g, bool another_follows)
{
    finish_last(g);
    if (another_follows) g.done.items = capped_sum(g.done.items, 1);
    if (g.branch_can_be_empty) g.empty_branches++;
    g.branch_can_be_empty = true;
}

// The group as one piece, once its last branch has ended.
piece closed_group(const group_items &g)
{
    piece whole = g.done;
    whole.items = capped_sum(whole.items, 1);
    if (g.empty_branches >= 2) whole.empty_choices = capped_sum(whole.empty_choices, 1);
    whole.can_be_empty = g.empty_branches > 0;
    if (whole.can_be_empty) whole.empty_parts = capped_sum(whole.empty_parts, 1);
    return whole;
}

// The length of a digit of an interval's count at q: the platform's engine
// takes an escaped zero "\0" for the digit 0 too. 0 when no digit is there.
int digit_length(const char *q)
{
    return std::isdigit(static_cast<unsigned char>(*q)) ? 1 : q[0] == '\\' && q[1] == '0' ? 2 : 0;
}

// Reads a count of an interval at p; the value, capped.
S8 read_count(const char *&p)
{
    S8 n = 0;
    for (int length; (length = digit_length(p)) != 0; p += length) n = capped_sum(capped_product(n, 10), p[length - 1] - '0');
    return n;
}

// A repetition: the copies the compiled form makes of the repeated part, how
// many of them are optional, and whether it may repeat it no time at all.
struct repetition {
    S8 copies;
    S8 optional_copies;
    bool optional;
};

// The length of the comma between an interval's counts at q: an escaped comma
// "\," is one too. 0 when none is there.
int comma_length(const char *q)
{
    return *q == ',' ? 1 : q[0] == '\\' && q[1] == ',' ? 2 : 0;
}

// Reads an interval "{m}", "{m,}", "{m,n}", "{,n}" or "{,}" (the platform's
// engine takes a missing lower count as 0) after its brace; no copies when no
// interval follows (the brace is then an ordinary character).
repetition read_interval(const char *&p)
{
    const char *q = p;
    const bool has_low = digit_length(q) != 0;
    if (!has_low && comma_length(q) == 0) return {0, 0, false};
    S8 low = has_low ? read_count(q) : 0, high = low;
    if (const int comma = comma_length(q)) {
        q += comma;
        high = digit_length(q) != 0 ? read_count(q) : capped_sum(low, 1);
    }
    if (*q != '}') return {0, 0, false};
    p = q + 1;
    return {high > low ? (high > 1 ? high : 1) : (low > 1 ? low : 1), high > low ? high - low : 0, low == 0};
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
    std::vector<group_items> groups(1);
    const char *p = pattern;
    bool after_repetition = false;
    while (*p) {
        group_items &g = groups.back();
        const char c = *p++;
        repetition r{0, 0, false};
        if (c == '*' || c == '?') r = {1, 1, true};
        else if (c == '+') r = {2, 1, false};
        else if (c == '{') r = read_interval(p);
        if (r.copies > 0) {
            if (after_repetition) return {0, "a repetition of a repetition is not allowed"};
            after_repetition = true;
            g.last.items = capped_product(g.last.items, r.copies);
            g.last.empty_choices = capped_product(g.last.empty_choices, r.copies);
            g.last.anchors = capped_product(g.last.anchors, r.copies);
            g.last.boundaries = capped_product(g.last.boundaries, r.copies);
            g.last.empty_parts = capped_product(g.last.empty_parts, r.copies);
            g.last.optional_copies = capped_product(g.last.optional_copies, r.copies);
            // An optional copy of a part that can match nothing is a choice between two alternatives that both do.
            if (g.last.can_be_empty) {
                g.last.optional_copies = capped_sum(g.last.optional_copies, r.optional_copies);
                g.last.empty_choices = capped_sum(g.last.empty_choices, r.optional_copies);
            }
            // A repetition that may repeat nothing makes its piece one more that can match nothing.
            if (r.optional && !g.last.can_be_empty) g.last.empty_parts = capped_sum(g.last.empty_parts, 1);
            g.last.can_be_empty = g.last.can_be_empty || r.optional;
            if (++g.last.depth > deepest_repetition) return {0, "repetitions nested more than two deep are not allowed"};
            continue;
        }
        after_repetition = false;
        if (c == '|') {
            end_branch(g, true);
            continue;
        }
        if (c == '(') {
            groups.emplace_back();
            continue;
        }
        piece item{.items = 1, .can_be_empty = false};
        if (c == ')' && groups.size() > 1) {
            end_branch(g, false);
            item = closed_group(g);
            groups.pop_back();
        } else if (c == '[') {
            skip_bracket(p);
        } else if (c == '^' || c == '$') {
            item.can_be_empty = true;   // anchors match no character
        } else if (c == '\\' && *p) {
            if (*p >= '1' && *p <= '9') return {0, "back-references (\\1 to \\9) are not allowed"};
            item.can_be_empty = std::strchr("bB<>`'", *p) != nullptr;
            // The engine compiles a word boundary "\b", and "\B", into a choice between two anchors.
            if (*p == 'b' || *p == 'B') item.empty_choices = item.boundaries = 1;
            p++;
        }
        if (item.can_be_empty && c != ')') item.anchors = item.empty_parts = 1;
        group_items &outer = groups.back();
        finish_last(outer);
        outer.last = item;
        outer.has_last = true;
    }
    S8 total = 0, empty_choices = 0, anchors = 0, boundaries = 0, empty_parts = 0, optional_copies = 0;
    for (group_items &g : groups) {
        finish_last(g);
        total = capped_sum(total, g.done.items);
        empty_choices = capped_sum(empty_choices, g.done.empty_choices);
        anchors = capped_sum(anchors, g.done.anchors);
        boundaries = capped_sum(boundaries, g.done.boundaries);
        empty_parts = capped_sum(empty_parts, g.done.empty_parts);
        optional_copies = capped_sum(optional_copies, g.done.optional_copies);
    }
    // A pattern too large is refused as that, whatever else it holds.
    if (total > regex_max_items) return {total, nullptr};
    if (anchors > most_anchors) return {0, "more than 100 anchors are not allowed"};
    if (empty_choices > most_empty_choices)
        return {0, "more than 16 choices between alternatives that both match nothing are not allowed"};
    // Each factor is at most too_many, so the product fits.
    if ((anchors + boundaries) * (1 + boundaries) * (1 + optional_copies) * empty_parts * empty_parts > most_anchored_closures)
        return {0, "too many parts that can match nothing for the anchors among them"};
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
