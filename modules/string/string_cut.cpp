// Cutting parts out of strings: left, right, one character, one character in.
#include "modules/string/string_module.h"

#include <cstring>

static U1 *range_error(const char *name)
{
    return module_error(name, "source array overflow!");
}

// Copies len bytes of source to destination and terminates it there.
static void copy_part(U1 *destination, const U1 *source, S8 len)
{
    std::memmove(destination, source, static_cast<size_t>(len));
    destination[len] = 0;
}

W5_EXPORT U1 *string_left(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 source, destination, n;
    if (!pop_ints(st, n, destination, source)) return stack_corrupt("string_left");
    S8 len = strlen_safe(data + source, max_string_len);
    if (n < 1 || n > len) return range_error("string_left");
    copy_part(data + destination, data + source, n);
    return st.sp;
}

W5_EXPORT U1 *string_right(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 source, destination, n;
    if (!pop_ints(st, n, destination, source)) return stack_corrupt("string_right");
    S8 len = strlen_safe(data + source, max_string_len);
    if (n < 1 || n > len) return range_error("string_right");
    copy_part(data + destination, data + source + len - n, n);
    return st.sp;
}

W5_EXPORT U1 *string_mid(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 source, destination, position;
    if (!pop_ints(st, position, destination, source)) return stack_corrupt("string_mid");
    S8 len = strlen_safe(data + source, max_string_len);
    if (position < 0 || position > len) return range_error("string_mid");
    U1 c = data[source + position];
    data[destination] = c;
    data[destination + 1] = 0;
    return st.sp;
}

W5_EXPORT U1 *string_to_string(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 source, destination, position;
    if (!pop_ints(st, position, destination, source)) return stack_corrupt("string_to_string");
    S8 len = strlen_safe(data + destination, max_string_len);
    if (position < 0 || position > len) return range_error("string_to_string");
    data[destination + position] = data[source];
    return st.sp;
}
