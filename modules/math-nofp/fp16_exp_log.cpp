// Exponential, logarithms, powers and hyperbolic functions.
#include "fp16.h"
#include "fp16_wide.h"

#include <bit>

namespace {

// e^r for |r| <= ln 2 / 2 (wide), by its Taylor series.
S8 exp_reduced(S8 r)
{
    S8 sum = wide_one;
    S8 term = wide_one;
    for (int n = 1; term != 0; n++) {
        term = wide_mul(term, r) / n;
        sum += term;
    }
    return sum;
}

// e^x for wide x, with frac_bits fraction bits. Beyond e^44 the value is
// that of e^44, far above every fixed-point result; below e^-46 it is 0.
int128 exp_scaled(int128 x, int frac_bits)
{
    if (x > 44 * static_cast<int128>(wide_one)) x = 44 * static_cast<int128>(wide_one);
    if (x < -46 * static_cast<int128>(wide_one)) return 0;
    // x = k ln 2 + r, e^x = e^r 2^k
    int128 half = wide_ln2 / 2;
    S8 k = static_cast<S8>(x >= 0 ? (x + half) / wide_ln2 : -((-x + half) / wide_ln2));
    S8 r = static_cast<S8>(x - static_cast<int128>(k) * wide_ln2);
    int128 m = exp_reduced(r);
    int shift = wide_bits - frac_bits - static_cast<int>(k);
    return shift >= 0 ? round_shift(m, shift) : m << -shift;
}

// ln(x / 2^16) for 0 < x <= 2^31 (wide).
S8 log_wide(S8 x)
{
    // x / 2^16 = m 2^e with m in [1/sqrt 2, sqrt 2]
    int top = std::bit_width(static_cast<uint64_t>(x)) - 1;
    S8 m = x << (wide_bits - top);
    S8 e = top - 16;
    if (m > wide_sqrt2) {
        m >>= 1;
        e++;
    }
    // ln m = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...), s = (m - 1) / (m + 1)
    S8 s = wide_div(m - wide_one, m + wide_one);
    S8 s2 = wide_mul(s, s);
    S8 sum = 0;
    for (S8 n = 1, p = s; p != 0; n += 2, p = wide_mul(p, s2)) sum += p / n;
    return 2 * sum + e * wide_ln2;
}

// Logarithm of x / 2^16 to the base whose natural logarithm is ln_base.
S4 log_base(S4 x, S8 ln_base)
{
    if (x == 0) return fp16_min;
    if (x < 0) return 0;
    int128 value = (static_cast<int128>(log_wide(x)) << wide_bits) / ln_base;
    return round_to_fp16(value, wide_bits);
}

} // namespace

S4 fp16_exp(S4 x)
{
    return saturate(exp_scaled(static_cast<int128>(x) << 40, 16));
}

S4 fp16_log(S4 x)
{
    if (x == 0) return fp16_min;
    if (x < 0) return 0;
    return round_to_fp16(log_wide(x), wide_bits);
}

S4 fp16_log2(S4 x)
{
    return log_base(x, wide_ln2);
}

S4 fp16_log10(S4 x)
{
    return log_base(x, wide_ln10);
}

S4 fp16_pow(S4 base, S4 exponent)
{
    if (exponent == 0) return fp16_one;
    if (base == 0) return exponent > 0 ? 0 : fp16_max;
    bool negative = false;
    if (base < 0) {
        // Only whole exponents have a real result; odd ones keep the sign.
        if ((exponent & 0xFFFF) != 0) return 0;
        negative = (exponent >> 16) & 1;
    }
    S8 magnitude = base < 0 ? -static_cast<S8>(base) : base;
    // base^exponent = e^(exponent ln base); the product has 72 fraction bits.
    int128 x = static_cast<int128>(log_wide(magnitude)) * exponent >> 16;
    int128 result = exp_scaled(x, 16);
    return saturate(negative ? -result : result);
}

S4 fp16_cosh(S4 x)
{
    int128 a = static_cast<int128>(x < 0 ? -static_cast<S8>(x) : x) << 40;
    // (e^a + e^-a) / 2 with 32 fraction bits, halved by one more bit.
    return round_to_fp16(exp_scaled(a, 32) + exp_scaled(-a, 32), 33);
}

S4 fp16_sinh(S4 x)
{
    int128 a = static_cast<int128>(x < 0 ? -static_cast<S8>(x) : x) << 40;
    int128 twice = exp_scaled(a, 32) - exp_scaled(-a, 32);
    return round_to_fp16(x < 0 ? -twice : twice, 33);
}

S4 fp16_tanh(S4 x)
{
    int128 a = static_cast<int128>(x < 0 ? -static_cast<S8>(x) : x) << 40;
    // tanh a = (1 - e^-2a) / (1 + e^-2a), with e^-2a in (0, 1].
    int128 u = exp_scaled(-2 * a, wide_bits);
    int128 t = round_div((wide_one - u) << 16, wide_one + u);
    return static_cast<S4>(x < 0 ? -t : t);
}
