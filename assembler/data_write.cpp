/*
 * Checks each store against max_data_size and then writes it at data + p. The numeric writers all
 * end in write_data_int, which does the check and the byte order; strings are checked and copied
 * separately. A refused write leaves the buffer unchanged.
 */
#include "assembler/data_write.h"

#include "assembler/asm_state.h"
#include "format/byteorder.h"
#include "lib-func/string.h"

#include <bit>
#include <cstring>

namespace {
bool room_for(S8 p, S8 width, S8 count)
{
    // Subtracting from the maximum avoids adding to p, which can be any number from the source.
    if (p < 0 || p > max_data_size - width) return false;
    S8 span;
    if (__builtin_mul_overflow(count, width, &span) || __builtin_add_overflow(p, span, &span)) return false;
    // The end must stay below the maximum: with 100 bytes, a single quadword fits at 91 but not at
    // 92.
    return span < max_data_size;
}
} // namespace

S2 write_data_int(S8 p, S8 value, S8 width, S8 count)
{
    if (!room_for(p, width, count)) return 1;
    store_big_endian(data + p, static_cast<U8>(value), static_cast<int>(width));
    return 0;
}

S2 write_data_byte(S8 p, S8 value, S8 count) { return write_data_int(p, value, 1, count); }
S2 write_data_word(S8 p, S8 value, S8 count) { return write_data_int(p, value, 2, count); }
S2 write_data_doubleword(S8 p, S8 value, S8 count) { return write_data_int(p, value, 4, count); }
S2 write_data_quadword(S8 p, S8 value, S8 count) { return write_data_int(p, value, 8, count); }

S2 write_data_double(S8 p, F8 value, S8 count)
{
    return write_data_int(p, std::bit_cast<S8>(value), 8, count);
}

S2 write_data_string(S8 p, const U1 *arg)
{
    const S8 n = strlen_safe(arg, line_buffer_size);
    if (n == 0) return 0;   // an empty argument stores nothing
    if (!room_for(p, n, 1)) return 1;
    // For an argument of four characters, three are copied and the zero goes fourth.
    std::memcpy(data + p, arg + 1, static_cast<size_t>(n - 1));
    data[p + n - 1] = 0;
    return 0;
}

void remove_first_char(U1 *s)
{
    // The old length is the remaining characters plus the closing zero, so the zero moves along.
    if (s[0] != 0) std::memmove(s, s + 1, std::strlen(reinterpret_cast<const char *>(s)));
}
