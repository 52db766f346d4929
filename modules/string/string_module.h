// Shared pieces of the string module: popping several arguments at once,
// its error lines and bounded string lengths.
#ifndef W5_STRING_MODULE_H
#define W5_STRING_MODULE_H

#include "lib-func/string.h"
#include "w5module.h"

#include <cstdio>


// The longest string the module handles, in characters.
constexpr int max_string_len = 512;

// Pops 64-bit integers into the given variables, the top of the stack first;
// false when a pop was refused (reported).
template <typename... Ints>
inline bool pop_ints(w5_call *call, Ints &...values)
{
    ((values = w5_pop_int(call)), ...);
    return !call->failed;
}

// Prints "<name>: ERROR: <what>" as a line and fails the call.
inline U1 *module_error(w5_call *call, const char *what)
{
    return w5_error(call, "%s: ERROR: %s", call->name, what);
}

// Length of s when it has at most max characters, -1 when it is longer.
inline S8 bounded_length(const U1 *s, int max)
{
    S8 n = strlen_safe(s, max);
    return (n == 0 && s[0] != 0) ? -1 : n;
}

// The string at offset of which at most max_string_len characters are read.
inline U1 *module_string(w5_call *call, S8 offset)
{
    return reinterpret_cast<U1 *>(w5_string_upto(call, offset, max_string_len));
}

#endif
