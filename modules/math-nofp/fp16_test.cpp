// The fixed-point routines against the double-precision C library.
//
// Error bounds, in units of the last place (2^-16), against the double
// result saturated to the range (NaN counted as 0):
//   add, sub, abs, floor, ceil, mod: exact;
//   mul, div, sqrt: correctly rounded (0.5);
//   exp, log, log2, log10, pow, sinh, cosh, tanh, sin, cos, atan, atan2:
//   0.501, the rounding plus an internal error of about 2^-40;
//   asin, acos: 0.51 (the legs of the angle carry 24 fraction bits).
#include "fp16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Runs the fixed-point routines over sweeps of inputs and measures how far each result lies from
// the double-precision value, in units of the last place. The input builders produce raw
// fixed-point values; each is passed to the routine as it is and to the reference as a double. The
// recorder keeps the largest error with the input that caused it, and one check per routine
// compares that error with its bound. A separate table demands exact equality for identities,
// ties, saturation and undefined results.
constexpr F8 ulp = 1.0 / 65536.0;

// Converts without fp16_fp2double, so an error in that routine cannot distort the reference
// values.
F8 to_double(S4 f)
{
    return f / 65536.0;
}

// The exact result y in units of the last place, as the routines saturate it.
F8 saturated_units(F8 y)
{
    // NaN has to be caught first: fmin and fmax ignore a NaN operand, so the clamp would turn it
    // into 2147483647 instead of 0.
    if (std::isnan(y)) return 0.0;
    return std::fmax(std::fmin(y / ulp, 2147483647.0), -2147483648.0);
}

// Largest error seen so far, in units of the last place, with the raw inputs that gave it. It
// starts at zero, so a fresh one is needed for each routine.
struct worst_case {
    F8 error = 0;
    S4 a = 0, b = 0;
};

void record(worst_case &w, S4 got, F8 expected, S4 a, S4 b)
{
    // The expected value is clamped but not rounded, so even a perfectly rounded result shows an
    // error of up to 0.5: for 2.4 units, a result of 2 counts as 0.4.
    F8 error = std::fabs(got - saturated_units(expected));
    if (error > w.error) w = {error, a, b};
}

// Every input the sweeps share: the whole range at a coarse step, a dense
// window around 0 and the values next to 0, +-1 and the ends.
std::vector<S4> spread()
{
    std::vector<S4> xs;
    // The step is 15 short of 65536, so the fraction bits change from one sample to the next. The
    // last sample is fp16_max - 224, hence the explicit end values below. The counter is 64 bits
    // wide because stepping past INT32_MAX would overflow S4.
    for (S8 x = INT32_MIN; x <= INT32_MAX; x += 65521) xs.push_back(static_cast<S4>(x));
    for (S4 x = -3 * fp16_one; x <= 3 * fp16_one; x += 3) xs.push_back(x);
    for (S4 x : {fp16_min, fp16_min + 1, -fp16_one - 1, -fp16_one, -fp16_one + 1, -1, 0, 1, fp16_one - 1, fp16_one,
                 fp16_one + 1, fp16_max - 1, fp16_max})
        xs.push_back(x);
    return xs;
}

// Adds a finer window to the shared inputs, so a routine given a narrow window still meets the
// whole range, including values outside its domain. The step must be positive or the loop does not
// advance.
std::vector<S4> range(S4 from, S4 to, S4 step)
{
    std::vector<S4> xs = spread();
    for (S8 x = from; x <= to; x += step) xs.push_back(static_cast<S4>(x));
    return xs;
}

// Pairs of every magnitude: random bits shifted right by a random amount.
std::vector<std::pair<S4, S4>> random_pairs(int count)
{
    std::mt19937_64 rng(20240611);
    // The shift acts on the signed value, so the sign survives and small negative numbers occur as
    // well; a shift of 31 leaves only 0 or -1. The fixed seed makes a failure repeatable.
    auto value = [&rng] { return static_cast<S4>(static_cast<uint32_t>(rng())) >> (rng() % 32); };
    std::vector<std::pair<S4, S4>> pairs;
    for (int i = 0; i < count; i++) pairs.push_back({value(), value()});
    const S4 edges[] = {fp16_min, -fp16_one, -1, 0, 1, fp16_one / 2, fp16_one, 2 * fp16_one, fp16_max};
    // All 81 combinations of the edge values, which bring in zero divisors, 0 / 0, fp16_min with
    // -1 and zero to a negative power.
    for (S4 a : edges)
        for (S4 b : edges) pairs.push_back({a, b});
    return pairs;
}

// One routine with its double counterpart. The inputs are raw fixed-point values, and the bound is
// in units of the last place. Both functions are plain pointers, so the lambdas in the table must
// not capture anything.
struct unary_case {
    const char *name;
    S4 (*routine)(S4);
    F8 (*reference)(F8);
    std::vector<S4> inputs;
    F8 bound;
};

TEST(fp16, unary_routines_stay_within_their_bounds)
{
    const std::vector<S4> all = spread();
    // Covers both ends of the useful range of exp: e^-12 is about 0.4 units and rounds to 0, while
    // e^11 is about 59874 and saturates.
    const std::vector<S4> exp_window = range(-12 * fp16_one, 11 * fp16_one, 5);
    const unary_case cases[] = {
        {"abs", fp16_abs, [](F8 x) { return std::fabs(x); }, all, 0.0},
        {"floor", fp16_floor, [](F8 x) { return std::floor(x); }, all, 0.0},
        {"ceil", fp16_ceil, [](F8 x) { return std::ceil(x); }, all, 0.0},
        {"sqrt", fp16_sqrt, [](F8 x) { return std::sqrt(x); }, range(0, 1 << 20, 1), 0.5},
        {"exp", fp16_exp, [](F8 x) { return std::exp(x); }, exp_window, 0.501},
        {"log", fp16_log, [](F8 x) { return std::log(x); }, range(1, 1 << 18, 1), 0.501},
        {"log2", fp16_log2, [](F8 x) { return std::log2(x); }, range(1, 1 << 18, 1), 0.501},
        {"log10", fp16_log10, [](F8 x) { return std::log10(x); }, range(1, 1 << 18, 1), 0.501},
        {"sinh", fp16_sinh, [](F8 x) { return std::sinh(x); }, exp_window, 0.501},
        {"cosh", fp16_cosh, [](F8 x) { return std::cosh(x); }, exp_window, 0.501},
        {"tanh", fp16_tanh, [](F8 x) { return std::tanh(x); }, exp_window, 0.501},
        {"sin", fp16_sin, [](F8 x) { return std::sin(x); }, all, 0.501},
        {"cos", fp16_cos, [](F8 x) { return std::cos(x); }, all, 0.501},
        {"atan", fp16_atan, [](F8 x) { return std::atan(x); }, all, 0.501},
        {"asin", fp16_asin, [](F8 x) { return std::asin(x); }, range(-fp16_one - 9, fp16_one + 9, 1), 0.51},
        {"acos", fp16_acos, [](F8 x) { return std::acos(x); }, range(-fp16_one - 9, fp16_one + 9, 1), 0.51},
    };
    for (const auto &c : cases) {
        worst_case w;
        for (S4 x : c.inputs) record(w, c.routine(x), c.reference(to_double(x)), x, 0);
        // Checked once after the sweep, so a failing routine prints its single worst input rather
        // than one message per value.
        EXPECT_LE(w.error, c.bound) << c.name << "(" << to_double(w.a) << ")";
    }
}

struct binary_case {
    const char *name;
    S4 (*routine)(S4, S4);
    F8 (*reference)(F8, F8);
    F8 bound;
};

TEST(fp16, binary_routines_stay_within_their_bounds)
{
    const auto pairs = random_pairs(200000);
    // A bound of 0.0 is possible where the double result is itself exact: sums and differences of
    // 32-bit values fit in the 53-bit significand, and fmod does not round. A product can need
    // more than 53 bits.
    const binary_case cases[] = {
        {"add", fp16_add, [](F8 a, F8 b) { return a + b; }, 0.0},
        {"sub", fp16_sub, [](F8 a, F8 b) { return a - b; }, 0.0},
        {"mod", fp16_mod, [](F8 a, F8 b) { return std::fmod(a, b); }, 0.0},
        // The double product and quotient are themselves rounded, by far less than 0.001.
        {"mul", fp16_mul, [](F8 a, F8 b) { return a * b; }, 0.501},
        {"div", fp16_div, [](F8 a, F8 b) { return a / b; }, 0.501},
        {"atan2", fp16_atan2, [](F8 y, F8 x) { return std::atan2(y, x); }, 0.501},
        {"pow", fp16_pow, [](F8 b, F8 e) { return std::pow(b, e); }, 0.501},
    };
    for (const auto &c : cases) {
        worst_case w;
        for (auto [a, b] : pairs) record(w, c.routine(a, b), c.reference(to_double(a), to_double(b)), a, b);
        EXPECT_LE(w.error, c.bound) << c.name << "(" << to_double(w.a) << ", " << to_double(w.b) << ")";
    }
}

// Random pairs hardly ever contain a whole exponent other than 0, so negative bases there mostly
// compare 0 with 0. Quarter steps from -8 to 8 give 17 whole exponents among 65, which exercises
// the sign for odd and even powers; the others check that a negative base gives 0.
TEST(fp16, pow_over_whole_and_fractional_exponents)
{
    worst_case w;
    for (S4 base = -40 * fp16_one; base <= 40 * fp16_one; base += 997)
        for (S4 exponent = -8 * fp16_one; exponent <= 8 * fp16_one; exponent += fp16_one / 4)
            record(w, fp16_pow(base, exponent), std::pow(to_double(base), to_double(exponent)), base, exponent);
    EXPECT_LE(w.error, 0.501) << to_double(w.a) << " ^ " << to_double(w.b);
}

// The sweeps accept a tie rounded in either direction, since the error is 0.5 both ways. The half
// ulp rows fix the direction: 1 times 0.5 is exactly half a unit and must give 1, and its negative
// must give -1.
TEST(fp16, exact_results_and_saturation)
{
    // The arguments passed through here are multiples of 2^-16, so the conversion adds no rounding
    // of its own.
    const auto fp = [](F8 x) { return fp16_double2fp(x); };
    const struct {
        const char *what;
        S4 got, expected;
    } cases[] = {
        {"sqrt 4", fp16_sqrt(fp(4.0)), fp(2.0)},
        {"floor -1.5", fp16_floor(fp(-1.5)), fp(-2.0)},
        {"ceil -1.5", fp16_ceil(fp(-1.5)), fp(-1.0)},
        {"ceil max", fp16_ceil(fp16_max), fp16_max},
        {"abs min", fp16_abs(fp16_min), fp16_max},
        {"max + 1", fp16_add(fp16_max, 1), fp16_max},
        {"min - 1", fp16_sub(fp16_min, 1), fp16_min},
        {"mul overflow", fp16_mul(fp(300.0), fp(-300.0)), fp16_min},
        {"mul half ulp", fp16_mul(1, fp16_one / 2), 1},
        {"mul minus half ulp", fp16_mul(-1, fp16_one / 2), -1},
        {"1 / 0", fp16_div(fp16_one, 0), fp16_max},
        {"-1 / 0", fp16_div(-fp16_one, 0), fp16_min},
        {"0 / 0", fp16_div(0, 0), 0},
        {"min mod -1", fp16_mod(fp16_min, -1), 0},
        {"log2 8", fp16_log2(fp(8.0)), fp(3.0)},
        {"log2 ulp", fp16_log2(1), fp(-16.0)},
        {"log10 1000", fp16_log10(fp(1000.0)), fp(3.0)},
        {"log 0", fp16_log(0), fp16_min},
        {"log -1", fp16_log(-fp16_one), 0},
        {"exp 0", fp16_exp(0), fp16_one},
        {"exp 11", fp16_exp(fp(11.0)), fp16_max},
        {"exp -12", fp16_exp(fp(-12.0)), 0},
        {"2 ^ 10", fp16_pow(fp(2.0), fp(10.0)), fp(1024.0)},
        {"-2 ^ 3", fp16_pow(fp(-2.0), fp(3.0)), fp(-8.0)},
        {"-2 ^ 0.5", fp16_pow(fp(-2.0), fp(0.5)), 0},
        {"0 ^ -1", fp16_pow(0, -fp16_one), fp16_max},
        {"0 ^ 0", fp16_pow(0, 0), fp16_one},
        {"atan2 0 0", fp16_atan2(0, 0), 0},
        {"tanh max", fp16_tanh(fp16_max), fp16_one},
        {"sinh min", fp16_sinh(fp16_min), fp16_min},
        {"asin 1.5", fp16_asin(fp(1.5)), 0},
        {"double nan", fp16_double2fp(std::nan("")), 0},
        {"double 1e10", fp16_double2fp(1e10), fp16_max},
        {"double -1e10", fp16_double2fp(-1e10), fp16_min},
        {"double half ulp", fp16_double2fp(0.5 * ulp), 1},
        {"double -half ulp", fp16_double2fp(-0.5 * ulp), -1},
    };
    for (const auto &c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // Comparing doubles with == is sound here, because dividing a 32-bit integer by 65536 changes
    // only the exponent.
    EXPECT_EQ(fp16_fp2double(fp16_min), -32768.0);
    EXPECT_EQ(fp16_fp2double(1), ulp);
}

} // namespace
