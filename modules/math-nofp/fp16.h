// Fixed-point arithmetic on 32-bit signed values with 16 fraction bits: the
// value v stands for v / 65536, from -32768 to 32767.9999847.
//
// Results are rounded to nearest, ties away from zero, and saturate at
// fp16_min and fp16_max instead of wrapping. A result that is undefined for
// real numbers (square root or logarithm of a negative number, asin 2, 0 / 0,
// x mod 0, a negative number to a fractional power) is 0; one that grows
// without bound (x / 0, log 0, 0 to a negative power) saturates. The routines
// use integer arithmetic only, except the two conversions to and from double.
#ifndef W5_FP16_H
#define W5_FP16_H

#include "w5types.h"

#include <cstdint>

constexpr S4 fp16_one = 65536;
constexpr S4 fp16_max = INT32_MAX;
constexpr S4 fp16_min = INT32_MIN;

S4 fp16_add(S4 a, S4 b);
S4 fp16_sub(S4 a, S4 b); // a - b
S4 fp16_mul(S4 a, S4 b);
S4 fp16_div(S4 a, S4 b); // a / b
S4 fp16_mod(S4 a, S4 b); // remainder of a / b with the sign of a
S4 fp16_abs(S4 x);
S4 fp16_floor(S4 x);
S4 fp16_ceil(S4 x);
S4 fp16_sqrt(S4 x);

S4 fp16_exp(S4 x);
S4 fp16_log(S4 x); // natural logarithm
S4 fp16_log2(S4 x);
S4 fp16_log10(S4 x);
S4 fp16_pow(S4 base, S4 exponent);
S4 fp16_sinh(S4 x);
S4 fp16_cosh(S4 x);
S4 fp16_tanh(S4 x);

S4 fp16_sin(S4 x);
S4 fp16_cos(S4 x);
S4 fp16_atan(S4 x);
S4 fp16_atan2(S4 y, S4 x); // angle of the point (x, y), from -pi to pi
S4 fp16_asin(S4 x);
S4 fp16_acos(S4 x);

// NaN gives 0; values beyond the range saturate.
S4 fp16_double2fp(F8 d);
// Exact.
F8 fp16_fp2double(S4 f);

#endif
