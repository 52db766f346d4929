#include "fp16_wide.h"

S4 saturate(int128 v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<S4>(v);
}

int128 round_shift(int128 v, int shift)
{
    if (shift <= 0) return v;
    int128 half = static_cast<int128>(1) << (shift - 1);
    return v >= 0 ? (v + half) >> shift : -((-v + half) >> shift);
}

S4 round_to_fp16(int128 v, int frac_bits)
{
    return saturate(round_shift(v, frac_bits - 16));
}

int128 round_div(int128 n, int128 d)
{
    return (n + d / 2) / d;
}

uint64_t isqrt_rounded(uint64_t n)
{
    // Digit by digit, two bits of n per bit of the root.
    uint64_t root = 0;
    uint64_t rest = n;
    uint64_t bit = uint64_t(1) << 62;
    while (bit > rest) bit >>= 2;
    while (bit != 0) {
        if (rest >= root + bit) {
            rest -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    // n lies above (root + 1/2)^2 = root^2 + root + 1/4 when rest > root.
    return rest > root ? root + 1 : root;
}
