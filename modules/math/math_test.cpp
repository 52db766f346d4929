// The math module called directly, as the VM calls it.
#include "tests/support/module_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr F8 pi = 3.14159265358979323846;
constexpr F8 inf = std::numeric_limits<F8>::infinity();
constexpr F8 nan_value = std::numeric_limits<F8>::quiet_NaN();

// MT19937-64 with the default seed 5489: its first two outputs and its 10000th.
constexpr uint64_t reference_first = 14514284786278117030ULL;
constexpr uint64_t reference_second = 4620546740167642908ULL;
constexpr uint64_t reference_10000th = 9981545732273789042ULL;

// Each test constructs its own harness and so begins with an empty stack.
struct math_module : testing::Test {
    module_harness m{"w5math.so"};

    // Pushes the doubles, calls name and pops one double result.
    F8 call_double(const char *name, const std::vector<F8> &inputs)
    {
        // The last input is on top of the stack and is the first one popped.
        for (F8 x : inputs) m.push_double(x);
        EXPECT_TRUE(m.call(name)) << name << ": " << m.out;
        EXPECT_EQ(m.out, "") << name;
        F8 result = m.pop_double();
        // Valid only for functions with one result; frexpdouble and modfdouble push two and are
        // therefore called by hand.
        EXPECT_EQ(m.depth(), 0u) << name;
        return result;
    }

    // Pushes nothing itself: inputs, if the function takes some, must already be on the stack.
    S8 call_int(const char *name)
    {
        EXPECT_TRUE(m.call(name)) << name << ": " << m.out;
        return m.pop_int();
    }
};

struct double_case {
    const char *name;
    std::vector<F8> inputs; // in push order
    F8 expected;
};

TEST_F(math_module, double_functions_pop_in_push_order)
{
    // Swapped arguments would show: pow(2, 10) is 1024 and not 100, and atan2 with x = -1 and y =
    // 0 is pi and not -pi / 2. The two signed fmod cases pin the result to the sign of the first
    // argument.
    const double_case cases[] = {
        {"acosdouble", {1.0}, 0.0},
        {"acosdouble", {-1.0}, pi},
        {"asindouble", {1.0}, pi / 2},
        {"atandouble", {1.0}, pi / 4},
        {"cosdouble", {pi}, -1.0},
        {"coshdouble", {0.0}, 1.0},
        {"sindouble", {pi / 2}, 1.0},
        {"sinhdouble", {1.0}, 1.1752011936438014},
        {"tandouble", {pi / 4}, 1.0},
        {"tanhdouble", {1.0}, 0.7615941559557649},
        {"expdouble", {1.0}, 2.718281828459045},
        {"logdouble", {2.718281828459045}, 1.0},
        {"log10double", {1000.0}, 3.0},
        {"log2double", {1024.0}, 10.0},
        {"sqrtdouble", {2.0}, 1.4142135623730951},
        {"ceildouble", {-2.5}, -2.0},
        {"ceildouble", {2.1}, 3.0},
        {"floordouble", {-2.5}, -3.0},
        {"fabsdouble", {-3.25}, 3.25},
        {"powdouble", {2.0, 10.0}, 1024.0},
        {"powdouble", {9.0, 0.5}, 3.0},
        {"powdouble", {-2.0, 3.0}, -8.0},
        {"atan2double", {-1.0, 0.0}, pi},
        {"atan2double", {1.0, 1.0}, pi / 4},
        {"atan2double", {0.0, -1.0}, -pi / 2},
        {"fmoddouble", {-7.0, 3.0}, -1.0},
        {"fmoddouble", {7.0, -3.0}, 1.0},
        {"fmoddouble", {5.5, 2.0}, 1.5},
    };
    // The tolerance is relative, about two steps of a double at pi. It is zero for an expected 0,
    // so acos(1) must be exact. fabs keeps it from turning negative for results such as -8.
    for (const auto &c : cases)
        EXPECT_NEAR(call_double(c.name, c.inputs), c.expected, 4e-16 * std::fabs(c.expected))
            << c.name << "(" << c.inputs[0] << ")";
}

// Inputs outside a function's domain are no failure of the call: it succeeds, prints nothing and
// pushes what the library returns. NaN needs isnan, since it compares unequal even to itself.
TEST_F(math_module, domain_errors_push_the_library_result)
{
    EXPECT_TRUE(std::isnan(call_double("sqrtdouble", {-1.0})));
    EXPECT_TRUE(std::isnan(call_double("acosdouble", {2.0})));
    EXPECT_TRUE(std::isnan(call_double("fmoddouble", {1.0, 0.0})));
    EXPECT_EQ(call_double("logdouble", {0.0}), -inf);
    EXPECT_EQ(call_double("log10double", {0.0}), -inf);
    EXPECT_EQ(call_double("expdouble", {1000.0}), inf);
}

TEST_F(math_module, log2double_divides_the_natural_logarithm_by_ln2)
{
    const F8 ln2 = 0.6931471805599453;
    uint64_t bits;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules. It confirms
    // that the decimal constant converts to exactly the intended double.
    std::memcpy(&bits, &ln2, 8);
    EXPECT_EQ(bits, 0x3FE62E42FEFA39EFULL);
    // Differs from log2(3) in the last bit.
    EXPECT_EQ(call_double("log2double", {3.0}), 1.5849625007211563);
}

TEST_F(math_module, int2double_rounds_to_nearest)
{
    // 2^53 + 1 lies halfway between two doubles and goes to the even one, 2^53. INT64_MAX needs 63
    // bits and rounds up to 2^63, whereas INT64_MIN is a power of two and stays exact.
    const std::pair<S8, F8> cases[] = {
        {0, 0.0},
        {-5, -5.0},
        {(S8(1) << 53) + 1, 9007199254740992.0},
        {INT64_MAX, 9223372036854775808.0},
        {INT64_MIN, -9223372036854775808.0},
    };
    for (auto [n, expected] : cases) {
        m.push_int(n);
        ASSERT_TRUE(m.call("int2double"));
        EXPECT_EQ(m.pop_double(), expected) << n;
    }
}

TEST_F(math_module, double2int_rounds_up_and_saturates)
{
    // Rounding goes towards positive infinity, so -2.9 gives -2 and even 1e-300 gives 1. 2^63 is
    // the first double that must clamp, while -2^63 still fits. The last literal has no exact
    // double: at 2^62 they are 1024 apart, so its half is lost before the call.
    const std::pair<F8, S8> cases[] = {
        {2.1, 3},
        {-2.9, -2},
        {5.0, 5},
        {-0.5, 0},
        {1e-300, 1},
        {nan_value, 0},
        {inf, INT64_MAX},
        {-inf, INT64_MIN},
        {1e19, INT64_MAX},
        {9223372036854775808.0, INT64_MAX},
        {-9223372036854775808.0, INT64_MIN},
        {-1e19, INT64_MIN},
        {4611686018427387904.5, 4611686018427387904},
    };
    for (auto [x, expected] : cases) {
        m.push_double(x);
        ASSERT_TRUE(m.call("double2int"));
        EXPECT_EQ(m.pop_int(), expected) << x;
    }
}

TEST_F(math_module, string_conversions_read_the_leading_number)
{
    // Leading blanks and a sign are accepted and reading stops at the first other character. Text
    // without a number gives 0 and no error, and a number too large for 64 bits clamps.
    const std::pair<const char *, S8> ints[] = {
        {"  -42abc", -42}, {"abc", 0}, {"+17", 17}, {"", 0}, {"99999999999999999999", INT64_MAX}};
    for (auto [text, expected] : ints) {
        m.put_string(100, text);
        // The function receives the offset of the text in data memory, not the text itself.
        m.push_int(100);
        ASSERT_TRUE(m.call("string_to_int"));
        EXPECT_EQ(m.pop_int(), expected) << text;
    }
    // The exponent belongs to the number, so 3.5e2x is 350 and only the x is left unread.
    const std::pair<const char *, F8> doubles[] = {{"3.5e2x", 350.0}, {" -0.25", -0.25}, {"x1", 0.0}};
    for (auto [text, expected] : doubles) {
        m.put_string(200, text);
        m.push_int(200);
        ASSERT_TRUE(m.call("string_to_double"));
        EXPECT_EQ(m.pop_double(), expected) << text;
    }
}

TEST_F(math_module, ldexp_uses_the_low_32_bits_of_n)
{
    // 0.75 * 2^4 is 12. 2^32 + 4 has the same low half as 4, and 0xFFFFFFFF, a positive 64-bit
    // number, has the low half of -1 and halves the value.
    const std::pair<S8, F8> cases[] = {
        {4, 12.0}, {-1, 0.375}, {(S8(1) << 32) + 4, 12.0}, {0xFFFFFFFF, 0.375}, {0, 0.75}};
    for (auto [n, expected] : cases) {
        m.push_double(0.75);
        // The exponent goes on last because the function pops it first.
        m.push_int(n);
        ASSERT_TRUE(m.call("ldexpdouble"));
        EXPECT_EQ(m.pop_double(), expected) << n;
        EXPECT_EQ(m.depth(), 0u);
    }
}

TEST_F(math_module, frexp_pushes_mantissa_then_exponent)
{
    const struct {
        F8 x, mantissa;
        // The mantissa's magnitude is at least 0.5 and below 1, except for 0: 8 is 0.5 * 2^4 and
        // -3 is -0.75 * 2^2.
        S8 exponent;
    } cases[] = {{8.0, 0.5, 4}, {-3.0, -0.75, 2}, {0.0, 0.0, 0}, {0.1, 0.8, -3}};
    for (const auto &c : cases) {
        m.push_double(c.x);
        ASSERT_TRUE(m.call("frexpdouble"));
        // The exponent was pushed last, so it has to come off before the mantissa. Swapping these
        // two pops would read each value's bits as the other type.
        EXPECT_EQ(m.pop_int(), c.exponent) << c.x;
        EXPECT_EQ(m.pop_double(), c.mantissa) << c.x;
    }
}

TEST_F(math_module, modf_pushes_integral_then_fraction)
{
    const struct {
        F8 x, integral, fraction;
    } cases[] = {{-2.5, -2.0, -0.5}, {3.25, 3.0, 0.25}, {7.0, 7.0, 0.0}};
    for (const auto &c : cases) {
        m.push_double(c.x);
        ASSERT_TRUE(m.call("modfdouble"));
        // The fraction is on top, since it was pushed after the integral part.
        EXPECT_EQ(m.pop_double(), c.fraction) << c.x;
        EXPECT_EQ(m.pop_double(), c.integral) << c.x;
    }
}

// Must not seed: it holds only while the generator has neither been seeded nor drawn from, and
// shows that the first draw then behaves as if seeded with 5489.
TEST_F(math_module, unseeded_generator_runs_the_default_sequence)
{
    EXPECT_EQ(static_cast<uint64_t>(call_int("rand_int")), reference_first);
    EXPECT_EQ(static_cast<uint64_t>(call_int("rand_int")), reference_second);
}

TEST_F(math_module, rand_init_restarts_the_sequence)
{
    // The second round seeds a generator that has already moved on, so getting the first output
    // again proves a real restart.
    for (int round = 0; round < 2; round++) {
        m.push_int(5489);
        ASSERT_TRUE(m.call("rand_init"));
        EXPECT_EQ(m.depth(), 0u);
        EXPECT_EQ(static_cast<uint64_t>(call_int("rand_int")), reference_first);
    }
    S8 last = 0;
    // Starts at 2 because the round above drew output 1; the last draw is then the 10000th.
    for (int i = 2; i <= 10000; i++) last = call_int("rand_int");
    EXPECT_EQ(static_cast<uint64_t>(last), reference_10000th);

    // Another seed has to give another sequence, and the same one each time.
    m.push_int(1);
    ASSERT_TRUE(m.call("rand_init"));
    S8 other = call_int("rand_int");
    EXPECT_NE(static_cast<uint64_t>(other), reference_first);
    m.push_int(1);
    ASSERT_TRUE(m.call("rand_init"));
    EXPECT_EQ(call_int("rand_int"), other);
}

TEST_F(math_module, generator_matches_std_mt19937_64)
{
    // 1000 outputs span three refills of the 312-word state.
    for (uint64_t seed : {uint64_t(0), uint64_t(1), uint64_t(5489), uint64_t(0x123456789ABCDEF0), ~uint64_t(0)}) {
        // Seeds above INT64_MAX travel as negative integers, ~0 as -1; rand_init turns them back
        // into the same 64 bits.
        m.push_int(static_cast<S8>(seed));
        ASSERT_TRUE(m.call("rand_init"));
        // The standard library's generator implements the same algorithm, so the outputs must
        // agree one by one.
        std::mt19937_64 reference(seed);
        for (int i = 0; i < 1000; i++)
            ASSERT_EQ(static_cast<uint64_t>(call_int("rand_int")), reference()) << seed << " output " << i;
    }
}

TEST_F(math_module, rand_double_scales_the_top_53_bits)
{
    m.push_int(5489);
    ASSERT_TRUE(m.call("rand_init"));
    ASSERT_TRUE(m.call("rand_double"));
    // An exact comparison is possible because the remaining 53 bits fit a double without rounding.
    EXPECT_EQ(m.pop_double(), static_cast<F8>(reference_first >> 11) * (1.0 / 9007199254740991.0));
    for (int i = 0; i < 1000; i++) {
        ASSERT_TRUE(m.call("rand_double"));
        F8 r = m.pop_double();
        // Both ends are included: the divisor is 2^53 - 1, so 53 set bits give 1.
        ASSERT_TRUE(r >= 0.0 && r <= 1.0) << r;
    }
}

TEST_F(math_module, rand_int_max_stays_in_range)
{
    m.push_int(5489);
    ASSERT_TRUE(m.call("rand_init"));
    // As a signed number the first output is -3932459287431434586. Its remainder by 10 is -6, and
    // the function returns 6.
    m.push_int(9);
    ASSERT_TRUE(m.call("rand_int_max"));
    // The first output taken as signed is negative: its remainder is negated.
    EXPECT_EQ(m.pop_int(), -(static_cast<S8>(reference_first) % 10));

    bool seen[10] = {};
    for (int i = 0; i < 1000; i++) {
        m.push_int(9);
        ASSERT_TRUE(m.call("rand_int_max"));
        S8 r = m.pop_int();
        // Has to be fatal and come before the next line, which uses r as an index into ten
        // elements.
        ASSERT_TRUE(r >= 0 && r <= 9) << r;
        seen[r] = true;
    }
    // The fixed seed makes the 1000 draws the same in each run, so this can't fail by chance.
    for (bool s : seen) EXPECT_TRUE(s);

    // The two ends of the permitted maximum. 0 leaves a range of 1, so the result is 0; INT64_MAX
    // gives a range of 2^63, which is formed in unsigned arithmetic because it would overflow a
    // signed integer.
    for (S8 max : {S8(0), INT64_MAX}) {
        for (int i = 0; i < 100; i++) {
            m.push_int(max);
            ASSERT_TRUE(m.call("rand_int_max"));
            S8 r = m.pop_int();
            ASSERT_TRUE(r >= 0 && r <= max) << r;
        }
    }
}

TEST_F(math_module, rand_int_max_refuses_a_negative_max)
{
    // A maximum of -1 would make the range max + 1 zero and lead to a division by zero, so it must
    // be refused before the reduction.
    for (S8 max : {S8(-1), INT64_MIN}) {
        m.push_int(max);
        EXPECT_FALSE(m.call("rand_int_max"));
        EXPECT_EQ(m.out, "rand_int_max: ERROR: maximum below 0!\n");
    }
}

struct rounded_case {
    F8 x;
    S8 digits, size;
    const char *text;
};

TEST_F(math_module, double_rounded_string_writes_bounded_text)
{
    // The size counts the terminator: 3 bytes leave room for "3." and 1 byte for an empty string,
    // and cut text still counts as success. 2.5 is an exact tie and goes to the even 2.
    const rounded_case cases[] = {
        {3.14159, 2, 16, "3.14"},
        {3.14159, 2, 3, "3."},
        {3.14159, 2, 1, ""},
        {2.5, 0, 16, "2"},
        {-1.0 / 3.0, 10, 32, "-0.3333333333"},
        {1.005, 1, 16, "1.0"},
        {1e20, 1, 32, "100000000000000000000.0"},
    };
    for (const auto &c : cases) {
        // Longer than most of the results, so a missing terminator would leave visible remains
        // behind them.
        m.put_string(300, "untouched-untouched-untouched");
        // Pushed as value, digits, destination and size; the function pops them in reverse.
        m.push_double(c.x);
        m.push_int(c.digits);
        m.push_int(300);
        m.push_int(c.size);
        ASSERT_TRUE(m.call("double_rounded_string")) << m.out;
        EXPECT_EQ(m.out, "");
        EXPECT_EQ(m.depth(), 0u);
        EXPECT_EQ(m.string_at(300), c.text) << c.x << " " << c.digits;
    }
    // Size 0 writes nothing at all.
    m.put_string(300, "kept");
    m.push_double(1.0);
    m.push_int(2);
    m.push_int(300);
    // With size 0 the destination is not checked, and snprintf stores nothing, not even a
    // terminator.
    m.push_int(0);
    ASSERT_TRUE(m.call("double_rounded_string"));
    EXPECT_EQ(m.string_at(300), "kept");
}

TEST_F(math_module, double_rounded_string_refuses_bad_digits_and_sizes)
{
    const struct {
        S8 digits, size;
        const char *line;
    } cases[] = {
        {11, 16, "double_rounded_string: ERROR: number of digits out of range!\n"},
        {-1, 16, "double_rounded_string: ERROR: number of digits out of range!\n"},
        {2, -1, "double_rounded_string: ERROR: size out of range!\n"},
    };
    for (const auto &c : cases) {
        m.put_string(300, "kept");
        m.push_double(3.14159);
        m.push_int(c.digits);
        m.push_int(300);
        m.push_int(c.size);
        EXPECT_FALSE(m.call("double_rounded_string"));
        EXPECT_EQ(m.out, c.line);
        // The refusal has to come before the first byte is written.
        EXPECT_EQ(m.string_at(300), "kept");
        // Empties the stack whatever the failed call has left on it.
        m.sp = m.sp_top;
    }
}

TEST_F(math_module, data_memory_outside_its_end_ends_the_cpu)
{
    // Offset of the last byte of data memory.
    const S8 end = static_cast<S8>(m.data.size()) - 1; // above the stack
    m.data[end] = '7';                                  // a number without an end
    for (const char *function : {"string_to_int", "string_to_double"})
        for (S8 offset : {end, end + 1, S8{-1}}) {
            // Three bad offsets: text that reaches the end of memory without a terminator, text
            // that starts just behind it, and a negative offset.
            m.push_int(offset);
            EXPECT_FALSE(m.call(function)) << function << " " << offset;
            // This failure is reported on the error stream, unlike refused pops, whose line goes
            // to the normal output.
            EXPECT_EQ(m.out, "");
            EXPECT_EQ(m.err.rfind(std::string(function) + ": ERROR: data memory access out of range: ", 0), 0u)
                << m.err;
            m.sp = m.sp_top;
        }
    // The whole buffer named by its size must lie in data memory.
    m.push_double(3.14159);
    m.push_int(2);
    // Four bytes from here would cover end - 2 to end + 1, one byte too many. The call is refused
    // although shorter text might have fitted, because the size given decides.
    m.push_int(end - 2);
    m.push_int(4);
    EXPECT_FALSE(m.call("double_rounded_string"));
    EXPECT_EQ(m.err, "double_rounded_string: ERROR: data memory access out of range: 4 bytes at offset " +
                         std::to_string(end - 2) + ", data memory has " + std::to_string(end + 1) + " bytes!\n");
    EXPECT_EQ(m.data[end], '7');
    m.sp = m.sp_top;
    m.push_double(3.14159);
    m.push_int(2);
    m.push_int(end - 2);
    // Three bytes end exactly on the last one. The text is cut to "3." and its terminator replaces
    // the 7 there.
    m.push_int(3);
    ASSERT_TRUE(m.call("double_rounded_string")) << m.err;
    EXPECT_EQ(m.data[end], 0);
}

// A function with its number of 8-byte inputs and outputs and, where it
// differs from the standard one, the line of a refused pop.
struct stack_case {
    const char *name;
    int inputs, outputs;
    // nullptr stands for standard_line(name).
    const char *pop_line;
};

std::string standard_line(const char *name)
{
    return std::string(name) + ": ERROR: stack corrupt!\n";
}

// Shared by the tests for refused pops, refused pushes and exports; a function missing here
// escapes all three.
const stack_case stack_cases[] = {
    {"int2double", 1, 1, nullptr},
    {"double2int", 1, 1, nullptr},
    {"string_to_int", 1, 1, "string_to_int ERROR: stack corrupt!\n"},
    {"string_to_double", 1, 1, "string_to_double ERROR: stack corrupt!\n"},
    {"acosdouble", 1, 1, nullptr},
    {"asindouble", 1, 1, nullptr},
    {"atandouble", 1, 1, nullptr},
    {"atan2double", 2, 1, nullptr},
    {"cosdouble", 1, 1, nullptr},
    {"coshdouble", 1, 1, nullptr},
    {"sindouble", 1, 1, nullptr},
    {"sinhdouble", 1, 1, nullptr},
    {"tandouble", 1, 1, nullptr},
    {"tanhdouble", 1, 1, nullptr},
    {"expdouble", 1, 1, nullptr},
    {"logdouble", 1, 1, "logdouble ERROR: stack corrupt!\n"},
    {"log10double", 1, 1, "log10double ERROR: stack corrupt!\n"},
    {"log2double", 1, 1, nullptr},
    {"sqrtdouble", 1, 1, nullptr},
    {"ceildouble", 1, 1, nullptr},
    {"floordouble", 1, 1, nullptr},
    {"fabsdouble", 1, 1, nullptr},
    {"powdouble", 2, 1, nullptr},
    {"fmoddouble", 2, 1, nullptr},
    {"ldexpdouble", 2, 1, nullptr},
    {"frexpdouble", 1, 2, nullptr},
    {"modfdouble", 1, 2, nullptr},
    {"rand_init", 1, 0, nullptr},
    {"rand_int", 0, 1, nullptr},
    {"rand_double", 0, 1, nullptr},
    {"rand_int_max", 1, 1, "rand_init_max: ERROR: stack corrupt!\n"},
    {"double_rounded_string", 4, 0, nullptr},
};

TEST_F(math_module, refused_pops_print_the_error_line)
{
    for (const auto &c : stack_cases) {
        if (c.inputs == 0) continue;
        // Empty, and then 7 bytes: both too little for the last input.
        for (int bytes : {0, 7}) {
            m.sp = m.sp_top;
            // Seven bytes are one short of an input, so a partly filled slot must be refused just
            // like an empty stack.
            for (int i = 0; i < bytes; i++) m.push_byte(0);
            EXPECT_FALSE(m.call(c.name)) << c.name;
            EXPECT_EQ(m.out, c.pop_line ? c.pop_line : standard_line(c.name)) << c.name;
        }
    }
}

TEST_F(math_module, refused_pushes_print_the_error_line)
{
    for (const auto &c : stack_cases) {
        if (c.outputs == 0) continue;
        m.sp = m.sp_top;
        for (int i = 0; i < c.inputs; i++) m.push_int(0);
        // Leave 7 bytes of room once the inputs are popped; for functions
        // that pop what they push this lifts sp_bottom above sp on purpose.
        U1 *saved_bottom = m.sp_bottom;
        // With one input sp is sp_top - 8 and the limit becomes sp_top - 7, which leaves 7 free
        // bytes after the pop. Functions with two results already fail on the first push.
        m.sp_bottom = m.sp + 8 * c.inputs - 7;
        EXPECT_FALSE(m.call(c.name)) << c.name;
        // pop_line plays no part here: the functions with a special pop message switch back to the
        // standard one before they push.
        EXPECT_EQ(m.out, standard_line(c.name)) << c.name;
        // Restored so that the inputs of the next function can be pushed.
        m.sp_bottom = saved_bottom;
    }
}

TEST_F(math_module, exports_every_function)
{
    for (const auto &c : stack_cases) EXPECT_TRUE(m.has(c.name)) << c.name;
    // Internal routines stay hidden.
    for (const char *name : {"stack_corrupt", "fail_with", "init_genrand64", "genrand64_int64", "stpushi"})
        EXPECT_FALSE(m.has(name)) << name;
}

} // namespace
