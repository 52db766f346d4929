// The limit on what a regular expression may cost before it is compiled.
#ifndef W5_REGEX_LIMITS_H
#define W5_REGEX_LIMITS_H

#include "w5types.h"

// The most items a pattern may hold once its repetitions are multiplied out
// (the compiled form copies a repeated part once per count).
constexpr S8 regex_max_items = 1000;

// The number of items of an extended regular expression with its
// repetitions multiplied out, at most regex_max_items + 1; -1 when it holds a
// back-reference (\1 to \9), whose matching can take exponential time.
S8 regex_items(const char *pattern);

// True when the pattern stays within the limits; otherwise prints why on
// standard error and returns false.
bool regex_pattern_allowed(const char *pattern);

#endif
