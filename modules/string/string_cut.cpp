// Cutting parts out of strings: left, right, one character, one character in.
#include "modules/string/string_module.h"

#include <cstring>

static U1 *range_error(w5_call *call)
{
    return module_error(call, "source array overflow!");
}

// Copies len bytes of source to destination and terminates it there.
static U1 *copy_part(w5_call *call, S8 destination, const U1 *source, S8 len)
{
    U1 *to = w5_bytes(call, destination, len + 1);
    if (to == nullptr) return nullptr;
    std::memmove(to, source, static_cast<size_t>(len));
    to[len] = 0;
    return w5_result(call);
}

// Pops source, destination and a number n (pushed in this order); the
// source string and its length, or null when the call failed.
static const U1 *pop_source(w5_call *call, S8 &destination, S8 &n, S8 &len)
{
    S8 source;
    if (!pop_ints(call, n, destination, source)) return nullptr;
    const U1 *text = module_string(call, source);
    if (text != nullptr) len = strlen_safe(text, max_string_len);
    return text;
}

W5_FUNCTION(string_left)
{
    S8 destination, n, len;
    const U1 *source = pop_source(call, destination, n, len);
    if (source == nullptr) return nullptr;
    if (n < 1 || n > len) return range_error(call);
    return copy_part(call, destination, source, n);
}

W5_FUNCTION(string_right)
{
    S8 destination, n, len;
    const U1 *source = pop_source(call, destination, n, len);
    if (source == nullptr) return nullptr;
    if (n < 1 || n > len) return range_error(call);
    return copy_part(call, destination, source + len - n, n);
}

W5_FUNCTION(string_mid)
{
    S8 destination, position, len;
    const U1 *source = pop_source(call, destination, position, len);
    if (source == nullptr) return nullptr;
    if (position < 0 || position > len) return range_error(call);
    // The character and a terminator; at the end of source, two terminators.
    U1 *to = w5_bytes(call, destination, 2);
    if (to == nullptr) return nullptr;
    to[0] = source[position];
    to[1] = 0;
    return w5_result(call);
}

W5_FUNCTION(string_to_string)
{
    S8 source, destination, position;
    if (!pop_ints(call, position, destination, source)) return nullptr;
    U1 *to = module_string(call, destination);
    if (to == nullptr) return nullptr;
    S8 len = strlen_safe(to, max_string_len);
    if (position < 0 || position > len) return range_error(call);
    const U1 *from = w5_bytes(call, source, 1);
    if (from == nullptr) return nullptr;
    to[position] = from[0];
    return w5_result(call);
}
