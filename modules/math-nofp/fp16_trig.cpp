// Circular functions and their inverses.
#include "fp16.h"
#include "fp16_wide.h"

namespace {

// sin r and cos r for |r| <= pi / 4 (wide), by their Taylor series.
S8 sin_reduced(S8 r)
{
    S8 r2 = wide_mul(r, r);
    S8 sum = 0;
    for (S8 n = 1, term = r; term != 0; n += 2) {
        sum += term;
        term = -wide_mul(term, r2) / ((n + 1) * (n + 2));
    }
    return sum;
}

S8 cos_reduced(S8 r)
{
    S8 r2 = wide_mul(r, r);
    S8 sum = 0;
    for (S8 n = 0, term = wide_one; term != 0; n += 2) {
        sum += term;
        term = -wide_mul(term, r2) / ((n + 1) * (n + 2));
    }
    return sum;
}

// x / 2^16 = k pi / 2 + r with |r| <= pi / 4; returns r (wide) and the quadrant k mod 4.
S8 reduce_quarter_turns(S4 x, int *quadrant)
{
    int128 w = static_cast<int128>(x) << 40;
    int128 half = wide_pi_2 / 2;
    S8 k = static_cast<S8>(w >= 0 ? (w + half) / wide_pi_2 : -((-w + half) / wide_pi_2));
    *quadrant = static_cast<int>(k & 3);
    return static_cast<S8>(w - static_cast<int128>(k) * wide_pi_2);
}

// sin(k pi / 2 + r) for the quadrant k mod 4.
S8 sin_in_quadrant(S8 r, int quadrant)
{
    S8 v = (quadrant & 1) ? cos_reduced(r) : sin_reduced(r);
    return (quadrant & 2) ? -v : v;
}

// atan t for 0 <= t <= 1 (wide).
S8 atan_unit(S8 t)
{
    S8 base = 0;
    if (t > wide_tan_pi_12) {
        // atan t = pi/6 + atan((t sqrt 3 - 1) / (sqrt 3 + t)), the new t within +-tan(pi/12)
        t = wide_div(wide_mul(t, wide_sqrt3) - wide_one, wide_sqrt3 + t);
        base = wide_pi_6;
    }
    S8 t2 = wide_mul(t, t);
    S8 sum = 0;
    for (S8 n = 1, p = t; p != 0; n += 2, p = -wide_mul(p, t2)) sum += p / n;
    return base + sum;
}

// atan(num / den) in [0, pi / 2] (wide) for num, den >= 0, not both 0, up to 2^40.
S8 atan_ratio(S8 num, S8 den)
{
    if (num <= den) return atan_unit(static_cast<S8>((static_cast<int128>(num) << wide_bits) / den));
    return wide_pi_2 - atan_unit(static_cast<S8>((static_cast<int128>(den) << wide_bits) / num));
}

// sqrt(1 - x^2) and |x| for |x| <= 1, both with 24 fraction bits.
void unit_circle_legs(S4 x, S8 *adjacent, S8 *opposite)
{
    S8 magnitude = x < 0 ? -static_cast<S8>(x) : x;
    uint64_t rest = static_cast<uint64_t>(S8(1) << 32) - static_cast<uint64_t>(magnitude * magnitude);
    *adjacent = static_cast<S8>(isqrt_rounded(rest << 16));
    *opposite = magnitude << 8;
}

} // namespace

S4 fp16_sin(S4 x)
{
    int quadrant;
    S8 r = reduce_quarter_turns(x, &quadrant);
    return round_to_fp16(sin_in_quadrant(r, quadrant), wide_bits);
}

S4 fp16_cos(S4 x)
{
    int quadrant;
    S8 r = reduce_quarter_turns(x, &quadrant);
    // cos x = sin(x + pi / 2)
    return round_to_fp16(sin_in_quadrant(r, (quadrant + 1) & 3), wide_bits);
}

S4 fp16_atan2(S4 y, S4 x)
{
    if (x == 0 && y == 0) return 0;
    S8 angle = atan_ratio(y < 0 ? -static_cast<S8>(y) : y, x < 0 ? -static_cast<S8>(x) : x);
    if (x < 0) angle = wide_pi - angle;
    return round_to_fp16(y < 0 ? -angle : angle, wide_bits);
}

S4 fp16_atan(S4 x)
{
    return fp16_atan2(x, fp16_one);
}

S4 fp16_asin(S4 x)
{
    if (x > fp16_one || x < -fp16_one) return 0;
    S8 adjacent, opposite;
    unit_circle_legs(x, &adjacent, &opposite);
    S8 angle = atan_ratio(opposite, adjacent);
    return round_to_fp16(x < 0 ? -angle : angle, wide_bits);
}

S4 fp16_acos(S4 x)
{
    if (x > fp16_one || x < -fp16_one) return 0;
    S8 adjacent, opposite;
    unit_circle_legs(x, &adjacent, &opposite);
    S8 angle = atan_ratio(adjacent, opposite);
    return round_to_fp16(x < 0 ? wide_pi - angle : angle, wide_bits);
}
