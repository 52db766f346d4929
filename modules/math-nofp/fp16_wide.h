// Internals of the fixed-point routines: intermediate values with 56
// fraction bits in 64 bits ("wide", range +-128) and products and quotients
// in 128 bits, so that a result carries 40 bits more than it is rounded to.
#ifndef W5_FP16_WIDE_H
#define W5_FP16_WIDE_H

#include "w5types.h"

#include <cstdint>

using int128 = __int128;

constexpr int wide_bits = 56;
constexpr S8 wide_one = S8(1) << wide_bits;
constexpr S8 wide_pi = 0x3243F6A8885A309;       // pi
constexpr S8 wide_pi_2 = 0x1921FB54442D184;     // pi / 2
constexpr S8 wide_pi_6 = 0x860A91C16B9B2C;      // pi / 6
constexpr S8 wide_ln2 = 0xB17217F7D1CF7A;       // ln 2
constexpr S8 wide_ln10 = 0x24D763776AAA2B0;     // ln 10
constexpr S8 wide_sqrt2 = 0x16A09E667F3BCC9;    // sqrt 2
constexpr S8 wide_sqrt3 = 0x1BB67AE8584CAA7;    // sqrt 3
constexpr S8 wide_tan_pi_12 = 0x4498517A7B3559; // tan(pi / 12) = 2 - sqrt 3

// a * b, truncated toward zero, so that repeated products of a series
// always reach 0.
inline S8 wide_mul(S8 a, S8 b)
{
    return static_cast<S8>(static_cast<int128>(a) * b / wide_one);
}

// a / b.
inline S8 wide_div(S8 a, S8 b)
{
    return static_cast<S8>((static_cast<int128>(a) << wide_bits) / b);
}

// v clamped to the 32-bit range.
S4 saturate(int128 v);

// v, which has frac_bits (at least 16) fraction bits, rounded to 16
// fraction bits and saturated.
S4 round_to_fp16(int128 v, int frac_bits);

// v shifted right by shift bits, rounded to nearest, ties away from zero.
int128 round_shift(int128 v, int shift);

// n / d for n >= 0 and d > 0, rounded to nearest.
int128 round_div(int128 n, int128 d);

// The square root of n rounded to the nearest whole number.
uint64_t isqrt_rounded(uint64_t n);

#endif
