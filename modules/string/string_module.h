// Shared pieces of the string module: the export macro, stack argument
// helpers, error lines and bounded string lengths.
#ifndef W5_STRING_MODULE_H
#define W5_STRING_MODULE_H

#include "lib-func/string.h"
#include "w5module.h"

#include <cstdio>


// The longest string the module handles, in characters.
constexpr int max_string_len = 512;

// The calling CPU's stack as a module function sees it.
struct stack_view {
    U1 *sp;
    U1 *sp_top;
    U1 *sp_bottom;
};

inline bool pop_int(stack_view &st, S8 &value)
{
    U1 *next = stpopi(reinterpret_cast<U1 *>(&value), st.sp, st.sp_top);
    if (next == nullptr) return false;
    st.sp = next;
    return true;
}

inline bool pop_double(stack_view &st, F8 &value)
{
    U1 *next = stpopd(reinterpret_cast<U1 *>(&value), st.sp, st.sp_top);
    if (next == nullptr) return false;
    st.sp = next;
    return true;
}

// Pops 64-bit integers into the given variables, the top of the stack first.
template <typename... Ints>
inline bool pop_ints(stack_view &st, Ints &...values)
{
    return (pop_int(st, values) && ...);
}

inline bool push_int(stack_view &st, S8 value)
{
    U1 *next = stpushi(value, st.sp, st.sp_bottom);
    if (next == nullptr) return false;
    st.sp = next;
    return true;
}

// Prints "<name>: ERROR: <what>" as a line and returns null, the failure result.
inline U1 *module_error(const char *name, const char *what)
{
    std::printf("%s: ERROR: %s\n", name, what);
    return nullptr;
}

inline U1 *stack_corrupt(const char *name)
{
    return module_error(name, "stack corrupt!");
}

// Length of s when it has at most max characters, -1 when it is longer.
inline S8 bounded_length(const U1 *s, int max)
{
    S8 n = strlen_safe(s, max);
    return (n == 0 && s[0] != 0) ? -1 : n;
}

inline char *text_at(U1 *data, S8 offset)
{
    return reinterpret_cast<char *>(data + offset);
}

#endif
