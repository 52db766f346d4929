// The fixed-point math module called directly, as the VM calls it.
#include "tests/support/module_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr F8 pi = 3.14159265358979323846;
// The first output of MT19937-64 after seeding with 5489. The random tests use it both as a whole
// and, shifted down to its top 53 bits, as the source of a real number.
constexpr uint64_t reference_first = 14514284786278117030ULL;

// Scales by 2^16 and rounds to nearest, so fp(-2.5) is -163840 and fp(pi / 3) is 68629. Nothing is
// clamped: x must lie between -32768 and just under 32768 for the low 32 bits to hold the value.
S8 fp(F8 x)
{
    return static_cast<S8>(std::llround(x * 65536.0));
}

// The harness is a member, so each test builds its own and starts with an empty stack. Tests that
// depend on a certain random sequence still seed the generator first.
struct math_nofp_module : testing::Test {
    module_harness m{"w5mathfp.so"};

    // Pushes the raw 64-bit inputs, calls name and pops one integer.
    S8 call_raw(const char *name, const std::vector<S8> &inputs)
    {
        // The last element ends up on top and is popped first: {7.0, -3.0} reaches a two-argument
        // function as a = 7 and b = -3.
        for (S8 x : inputs) m.push_int(x);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(m.call(name)) << name << ": " << m.out;
        EXPECT_EQ(m.out, "") << name;
        S8 result = m.pop_int();
        // After one pop nothing may remain, which shows that the call took all its inputs and
        // pushed a single result. This holds only if the stack was empty beforehand.
        EXPECT_EQ(m.depth(), 0u) << name;
        return result;
    }
};

// Inputs and result are plain numbers here; the test converts them to raw units.
struct fp_case {
    const char *name;
    std::vector<F8> inputs; // in push order
    F8 expected;
};

TEST_F(math_nofp_module, fixed_point_functions_take_inputs_in_push_order)
{
    // Where order matters the inputs are chosen so that a swap would show: pow gives 1024 and not
    // 100, division 0.25 and not 4, fmod(7, -3) 1 and not -3. Addition and multiplication can't
    // reveal a swap.
    const fp_case cases[] = {
        {"acosdouble", {-1.0}, pi},
        {"asindouble", {0.5}, pi / 6},
        {"atandouble", {1.0}, pi / 4},
        {"cosdouble", {pi / 3}, 0.5},
        {"coshdouble", {1.0}, 1.5430806348152437},
        {"sindouble", {-pi / 2}, -1.0},
        {"sinhdouble", {1.0}, 1.1752011936438014},
        {"tanhdouble", {-1.0}, -0.7615941559557649},
        {"expdouble", {1.0}, 2.718281828459045},
        {"logdouble", {10.0}, 2.302585092994046},
        {"log10double", {1000.0}, 3.0},
        {"log2double", {0.125}, -3.0},
        {"sqrtdouble", {2.0}, 1.4142135623730951},
        {"ceildouble", {-2.5}, -2.0},
        {"floordouble", {-2.5}, -3.0},
        {"fabsdouble", {-3.25}, 3.25},
        {"powdouble", {2.0, 10.0}, 1024.0},
        {"fmoddouble", {7.0, -3.0}, 1.0},
        {"adddouble", {1.5, -4.0}, -2.5},
        {"subdouble", {5.0, 2.0}, 3.0},
        {"muldouble", {1.5, -2.0}, -3.0},
        {"divdouble", {1.0, 4.0}, 0.25},
        // x pushed first, y last: the angle of the point (x, y).
        {"atan2double", {-1.0, 0.0}, pi},
        {"atan2double", {0.0, 1.0}, pi / 2},
    };
    for (const auto &c : cases) {
        std::vector<S8> raw;
        for (F8 x : c.inputs) raw.push_back(fp(x));
        S8 got = call_raw(c.name, raw);
        // The tolerance is one raw unit, 1/65536. The expected value stays unrounded: pi is
        // 205887.4 units, so 205887 and 205888 both pass. This also leaves room for the rounding
        // of inputs such as pi / 3.
        EXPECT_NEAR(static_cast<F8>(got), c.expected * 65536.0, 1.0) << c.name << "(" << c.inputs[0] << ")";
    }
}

// Results are compared exactly as 64-bit integers, so a missing sign extension would turn -65536
// into 4294901760. The last case needs -90000, which is below the smallest value, -32768.
TEST_F(math_nofp_module, values_use_the_low_32_bits_and_results_are_sign_extended)
{
    // 1 - 2 pops as the negative 64-bit integer -1.0.
    EXPECT_EQ(call_raw("subdouble", {fp(1.0), fp(2.0)}), -65536);
    // Upper bits set on 4.0 and on 1.0 are ignored.
    EXPECT_EQ(call_raw("sqrtdouble", {static_cast<S8>(0xFFFFFFFF00040000ULL)}), fp(2.0));
    EXPECT_EQ(call_raw("adddouble", {(S8(0x1234) << 32) | fp(1.0), fp(1.0)}), fp(2.0));
    // Low 32 bits 0xFFFF8000 are -0.5.
    m.push_int(static_cast<S8>(0x00000001FFFF8000ULL));
    // Called without call_raw because the result is a double, while call_raw pops an integer.
    ASSERT_TRUE(m.call("fp2double"));
    EXPECT_EQ(m.pop_double(), -0.5);
    // Saturation instead of wrapping.
    EXPECT_EQ(call_raw("muldouble", {fp(300.0), fp(-300.0)}), INT32_MIN);
}

TEST_F(math_nofp_module, conversions_between_doubles_and_fixed_point)
{
    // Half a raw unit rounds up to 1 instead of vanishing, values out of range clamp to the 32-bit
    // limits, and NaN becomes 0.
    const std::pair<F8, S8> cases[] = {
        {1.5, 98304}, {-1.5, -98304}, {0.5 / 65536.0, 1}, {1e10, INT32_MAX}, {-1e10, INT32_MIN}, {NAN, 0}};
    for (auto [d, expected] : cases) {
        m.push_double(d);
        ASSERT_TRUE(m.call("double2fp"));
        S8 f = m.pop_int();
        EXPECT_EQ(f, expected) << d;
        m.push_int(f);
        ASSERT_TRUE(m.call("fp2double"));
        // An exact comparison works because a double holds every 32-bit integer and dividing by
        // 65536 changes only the exponent. The clamped inputs come back as the limits, not as
        // 1e10.
        EXPECT_EQ(m.pop_double(), static_cast<F8>(expected) / 65536.0) << d;
    }
}

TEST_F(math_nofp_module, shared_functions_behave_as_in_the_math_module)
{
    m.push_double(2.1);
    ASSERT_TRUE(m.call("double2int"));
    EXPECT_EQ(m.pop_int(), 3);
    m.push_int(-7);
    ASSERT_TRUE(m.call("int2double"));
    EXPECT_EQ(m.pop_double(), -7.0);
    m.put_string(64, "  -42abc");
    m.push_int(64);
    ASSERT_TRUE(m.call("string_to_int"));
    EXPECT_EQ(m.pop_int(), -42);
    // The text is still at offset 64, but the previous call popped the offset, so it has to be
    // pushed again.
    m.push_int(64);
    ASSERT_TRUE(m.call("string_to_double"));
    EXPECT_EQ(m.pop_double(), -42.0);

    m.push_int(5489);
    ASSERT_TRUE(m.call("rand_init"));
    ASSERT_TRUE(m.call("rand_int"));
    EXPECT_EQ(static_cast<uint64_t>(m.pop_int()), reference_first);
    // With a maximum of 0 the range is 1, and every remainder is 0.
    m.push_int(0);
    ASSERT_TRUE(m.call("rand_int_max"));
    EXPECT_EQ(m.pop_int(), 0);
    m.push_int(-1);
    EXPECT_FALSE(m.call("rand_int_max"));
    EXPECT_EQ(m.out, "rand_int_max: ERROR: maximum below 0!\n");
}

TEST_F(math_nofp_module, rand_double_gives_fixed_point_numbers_from_0_to_1)
{
    m.push_int(5489);
    ASSERT_TRUE(m.call("rand_init"));
    // Repeats the scaling of genrand64_real1: the top 53 bits divided by 2^53 - 1, which makes
    // both 0 and 1 reachable. Here that is about 0.787.
    F8 real1 = static_cast<F8>(reference_first >> 11) * (1.0 / 9007199254740991.0);
    EXPECT_EQ(call_raw("rand_double", {}), fp(real1));
    for (int i = 0; i < 1000; i++) {
        S8 r = call_raw("rand_double", {});
        // 65536, which is 1.0, is allowed: numbers within half a raw unit of 1 round up to it.
        ASSERT_TRUE(r >= 0 && r <= 65536) << r;
    }
}

// A function with its number of inputs and outputs (8 bytes each) and the
// lines of a refused first pop, a refused later pop and a refused push.
struct stack_case {
    const char *name;
    int inputs, outputs;
    // nullptr selects standard_line(name). The second field matters only for functions with two
    // inputs, the third only for those with an output.
    const char *first_pop_line, *later_pop_line, *push_line;
};

std::string standard_line(const char *name)
{
    return std::string(name) + ": ERROR: stack corrupt!\n";
}

// Drives both refusal tests and the export test, so a function left out here is checked by none of
// them. The altered name of subdouble covers just its first pop, since binary_fp restores the name
// before the second.
const stack_case stack_cases[] = {
    {"int2double", 1, 1, nullptr, nullptr, nullptr},
    {"double2int", 1, 1, nullptr, nullptr, nullptr},
    {"string_to_int", 1, 1, "string_to_int ERROR: stack corrupt!\n", nullptr, nullptr},
    {"string_to_double", 1, 1, "string_to_double ERROR: stack corrupt!\n", nullptr, nullptr},
    {"rand_init", 1, 0, nullptr, nullptr, nullptr},
    {"rand_int", 0, 1, nullptr, nullptr, nullptr},
    {"rand_int_max", 1, 1, "rand_init_max: ERROR: stack corrupt!\n", nullptr, nullptr},
    {"acosdouble", 1, 1, nullptr, nullptr, nullptr},
    {"asindouble", 1, 1, nullptr, nullptr, nullptr},
    {"atandouble", 1, 1, nullptr, nullptr, nullptr},
    {"atan2double", 2, 1, nullptr, nullptr, nullptr},
    {"cosdouble", 1, 1, nullptr, nullptr, nullptr},
    {"coshdouble", 1, 1, nullptr, nullptr, nullptr},
    {"sindouble", 1, 1, nullptr, nullptr, nullptr},
    {"sinhdouble", 1, 1, nullptr, nullptr, nullptr},
    {"tanhdouble", 1, 1, nullptr, nullptr, nullptr},
    {"expdouble", 1, 1, nullptr, nullptr, nullptr},
    {"logdouble", 1, 1, nullptr, nullptr, nullptr},
    {"log10double", 1, 1, nullptr, nullptr, nullptr},
    {"log2double", 1, 1, nullptr, nullptr, nullptr},
    {"sqrtdouble", 1, 1, nullptr, nullptr, nullptr},
    {"ceildouble", 1, 1, nullptr, nullptr, nullptr},
    {"floordouble", 1, 1, nullptr, nullptr, nullptr},
    {"fabsdouble", 1, 1, nullptr, nullptr, nullptr},
    {"powdouble", 2, 1, nullptr, nullptr, nullptr},
    {"fmoddouble", 2, 1, nullptr, nullptr, nullptr},
    {"adddouble", 2, 1, nullptr, nullptr, nullptr},
    {"subdouble", 2, 1, "subouble: ERROR: stack corrupt!\n", nullptr, nullptr},
    {"muldouble", 2, 1, nullptr, nullptr, "mulouble: ERROR: stack corrupt!\n"},
    {"divdouble", 2, 1, nullptr, nullptr, nullptr},
    {"double2fp", 1, 1, nullptr, nullptr, nullptr},
    {"fp2double", 1, 1, nullptr, nullptr, nullptr},
    {"rand_double", 0, 1, nullptr, nullptr, nullptr},
};

TEST_F(math_nofp_module, refused_pops_print_the_error_line)
{
    for (const auto &c : stack_cases) {
        if (c.inputs == 0) continue;
        // An empty stack has sp at sp_top; pushes move it downwards.
        m.sp = m.sp_top;
        EXPECT_FALSE(m.call(c.name)) << c.name;
        EXPECT_EQ(m.out, c.first_pop_line ? c.first_pop_line : standard_line(c.name)) << c.name;
        if (c.inputs < 2) continue;
        // One input on the stack: the second pop is refused.
        m.push_int(0);
        EXPECT_FALSE(m.call(c.name)) << c.name;
        EXPECT_EQ(m.out, c.later_pop_line ? c.later_pop_line : standard_line(c.name)) << c.name;
    }
}

TEST_F(math_nofp_module, refused_pushes_print_the_error_line)
{
    for (const auto &c : stack_cases) {
        if (c.outputs == 0) continue;
        m.sp = m.sp_top;
        for (int i = 0; i < c.inputs; i++) m.push_int(0);
        // Leave 7 bytes of room once the inputs are popped; for functions
        // that pop what they push this lifts sp_bottom above sp on purpose.
        U1 *saved_bottom = m.sp_bottom;
        // For two inputs sp is sp_top - 16, so the limit becomes sp_top - 7. Once both are popped,
        // 7 bytes are free, one too few for a result. The same limit comes out for any number of
        // inputs.
        m.sp_bottom = m.sp + 8 * c.inputs - 7;
        EXPECT_FALSE(m.call(c.name)) << c.name;
        EXPECT_EQ(m.out, c.push_line ? c.push_line : standard_line(c.name)) << c.name;
        // Without this the inputs of the next function would not fit.
        m.sp_bottom = saved_bottom;
    }
}

TEST_F(math_nofp_module, exports_exactly_its_functions)
{
    for (const auto &c : stack_cases) EXPECT_TRUE(m.has(c.name)) << c.name;
    // Functions that only the double module offers, followed by internal routines that must stay
    // hidden.
    for (const char *name : {"tandouble", "frexpdouble", "ldexpdouble", "modfdouble", "double_rounded_string",
                             "fp16_add", "fp16_sqrt", "genrand64_int64", "stack_corrupt"})
        EXPECT_FALSE(m.has(name)) << name;
}

} // namespace
