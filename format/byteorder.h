// Conversion between the big-endian order of object files and host order.
// Each function is its own inverse.
#ifndef W5_BYTEORDER_H
#define W5_BYTEORDER_H

#include "w5types.h"

#include <bit>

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

#endif
