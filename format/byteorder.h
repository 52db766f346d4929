// Conversion between the big-endian order of object files and host order.
// Each function is its own inverse.
#ifndef W5_BYTEORDER_H
#define W5_BYTEORDER_H

#include "w5types.h"

#include <bit>
#include <cstdint>

inline S2 conv_word(S2 v)
{
    if constexpr (std::endian::native == std::endian::little) return static_cast<S2>(__builtin_bswap16(static_cast<U2>(v)));
    return v;
}

inline S4 conv_doubleword(S4 v)
{
    if constexpr (std::endian::native == std::endian::little) return static_cast<S4>(__builtin_bswap32(static_cast<uint32_t>(v)));
    return v;
}

inline S8 conv_quadword(S8 v)
{
    if constexpr (std::endian::native == std::endian::little) return static_cast<S8>(__builtin_bswap64(static_cast<uint64_t>(v)));
    return v;
}

// The n bytes at p (n up to 8) as a big-endian number.
inline U8 load_big_endian(const U1 *p, int n)
{
    U8 v = 0;
    for (int i = 0; i < n; i++) v = (v << 8) | p[i];
    return v;
}

// Stores the low n bytes of v (n up to 8) at p, most significant first.
inline void store_big_endian(U1 *p, U8 v, int n)
{
    for (int i = n - 1; i >= 0; i--) {
        p[i] = static_cast<U1>(v);
        v >>= 8;
    }
}

#endif
