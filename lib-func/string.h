// Bounded text helpers shared by every program and module.
#ifndef W5_STRING_H
#define W5_STRING_H

#include "w5types.h"

// Length of s if it is at most max characters, else 0. Reads at most max + 1 bytes.
S8 strlen_safe(const U1 *s, int max);

// Position of the first occurrence of t in s at or after start, counted from
// start (from 0 when start is not positive); -1 when there is none. The end
// position and the case flag are accepted but do not change the result.
S2 searchstr(const U1 *s, const U1 *t, S2 start, S2 end, U1 case_flag);

// Replaces every tab of a string of at most 512 characters by a blank.
void convtabs(U1 *s);

// Cuts a trailing ", " together with the line end that follows it. Returns 0
// without change when the string begins with '@', else 1.
S2 strip_end_commas(U1 *s);

// The value of HOME, or null when it is not set.
const char *get_home();

#endif
