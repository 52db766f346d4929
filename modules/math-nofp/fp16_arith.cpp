// The exact and the correctly rounded fixed-point operations.
#include "fp16.h"
#include "fp16_wide.h"

#include <cmath>

// Operations that can leave the 32-bit range compute in 64 or 128 bits first, so an overflow is
// still visible when the result is clamped on narrowing. Zero divisors, negative roots and NaN are
// answered before the arithmetic that could not handle them.
S4 fp16_add(S4 a, S4 b)
{
    return saturate(static_cast<S8>(a) + b);
}

S4 fp16_sub(S4 a, S4 b)
{
    return saturate(static_cast<S8>(a) - b);
}

S4 fp16_mul(S4 a, S4 b)
{
    return round_to_fp16(static_cast<S8>(a) * b, 32);
}

S4 fp16_div(S4 a, S4 b)
{
    if (b == 0) return a > 0 ? fp16_max : a < 0 ? fp16_min : 0;
    int128 n = static_cast<int128>(a < 0 ? -static_cast<S8>(a) : a) << 16;
    int128 d = b < 0 ? -static_cast<S8>(b) : b;
    int128 q = round_div(n, d);
    return saturate((a < 0) != (b < 0) ? -q : q);
}

S4 fp16_mod(S4 a, S4 b)
{
    if (b == 0) return 0;
    // On the common scale the remainder is exact; 64 bits keep min % -1 defined.
    return static_cast<S4>(static_cast<S8>(a) % b);
}

S4 fp16_abs(S4 x)
{
    return saturate(x < 0 ? -static_cast<S8>(x) : x);
}

S4 fp16_floor(S4 x)
{
    // Clearing the fraction bits in two's complement rounds toward minus infinity: -1.5 is stored
    // as -98304 and becomes -131072, which is -2.
    return x & ~0xFFFF;
}

S4 fp16_ceil(S4 x)
{
    return saturate((static_cast<S8>(x) + 0xFFFF) & ~S8(0xFFFF));
}

S4 fp16_sqrt(S4 x)
{
    if (x <= 0) return 0;
    // sqrt(x / 2^16) * 2^16 = sqrt(x * 2^16)
    return static_cast<S4>(isqrt_rounded(static_cast<uint64_t>(x) << 16));
}

S4 fp16_double2fp(F8 d)
{
    if (std::isnan(d)) return 0;
    F8 scaled = d * 65536.0;
    // The clamps precede llround and the narrowing cast, so infinities and huge values never reach
    // either.
    if (scaled >= 2147483647.0) return fp16_max;
    if (scaled <= -2147483648.0) return fp16_min;
    return static_cast<S4>(std::llround(scaled));
}

F8 fp16_fp2double(S4 f)
{
    return f / 65536.0;
}
