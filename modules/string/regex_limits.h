// The limit on what a regular expression may cost before it is compiled.
#ifndef W5_REGEX_LIMITS_H
#define W5_REGEX_LIMITS_H

#include "w5types.h"

// The most items a pattern may hold once its repetitions are multiplied out
// (the compiled form copies a repeated part once per count).
constexpr S8 regex_max_items = 1000;

// What a pattern costs: its items with the repetitions multiplied out (at
// most regex_max_items + 1), or why it is refused whatever its size.
struct regex_cost {
    S8 items;
    const char *refusal;   // null, or the reason
};

// The cost of an extended regular expression. Refused at any size: a
// back-reference (\1 to \9), whose matching can take exponential time, a
// repetition of a repetition such as "a?+" or "a{2}{3}" (undefined in the
// extended syntax; stacked, they make the compiler take exponential time),
// repetitions nested more than two deep, such as "((a?){2})+", and more than
// 16 choices between alternatives that both match nothing (each "\b" and
// "\B" is one), such as
// "(|$){19,}" (the compiler takes exponential time on both), more than
// 100 anchors (their memory grows with nearly the cube of their number), and
// anchors and word boundaries among many parts that can match nothing (the
// memory grows with their number times the square of the parts'); an
// optional copy of a part that can match nothing, as in "()?" and each
// optional copy of "(a?){0,4}", counts as a choice of the kind above.
regex_cost regex_items(const char *pattern);

// True when the pattern stays within the limits; otherwise prints why on
// standard error and returns false.
bool regex_pattern_allowed(const char *pattern);

#endif
