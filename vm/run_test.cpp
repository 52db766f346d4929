// The interpreter end to end: every opcode family with its edge values, the
// fatal paths with their "epos" lines, and the exit status.
#include "lib-func/data_info.h"
#include "format/opcodes.h"
#include "tests/support/vm_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

namespace {

constexpr S8 smax = std::numeric_limits<S8>::max();
constexpr S8 smin = std::numeric_limits<S8>::min();

// Expected doubles are compared through their bits, so 0.0 and -0.0 count as different, which ==
// on the values would hide. memcpy reads the bits without breaking the aliasing rules.
S8 bits_of(F8 d)
{
    S8 b;
    std::memcpy(&b, &d, 8);
    return b;
}

// The inverse of bits_of, needed where a printed pattern has to be asked whether it is a NaN.
F8 double_of(S8 b)
{
    F8 d;
    std::memcpy(&d, &b, 8);
    return d;
}

// Reading stops at the first token that is not a number, without an error: text before the first
// number gives an empty vector. Callers therefore compare the size or the whole vector, so a
// cut-off run cannot pass.
std::vector<S8> output_numbers(const std::string &out)
{
    std::vector<S8> numbers;
    std::istringstream in(out);
    long long v;
    while (in >> v) numbers.push_back(v);
    return numbers;
}

// One instruction with its operands and the value it must leave in regi[3]. For noti, y is loaded
// into register 2 but is not an operand.
struct int_case {
    U1 op;
    S8 x, y, expected;
};

// All cases run in one program that prints one number per case, so the i-th number of the output
// belongs to cases[i].
TEST(Interpreter, IntegerArithmeticLogicAndComparisons)
{
    // The values sit on the edges of the handlers. 2^62 * 4 is 2^64, whose low 64 bits are 0. -7 /
    // 2 truncates to -3 with remainder -1, while shifting -7 right by 1 rounds down to -4. A shift
    // count of -1 is taken as unsigned, so it is above 63. 1 << 32 against 0 catches a comparison
    // of the low 32 bits alone.
    const int_case cases[] = {
        {OP_addi, smax, 1, smin},         {OP_subi, smin, 1, smax},        {OP_muli, S8(1) << 62, 4, 0},
        {OP_muli, -3, 7, -21},            {OP_divi, -7, 2, -3},            {OP_modi, -7, 2, -1},
        {OP_divi, 7, -2, -3},             {OP_modi, 7, -2, 1},             {OP_divi, smin, -1, smin},
        {OP_modi, smin, -1, 0},           {OP_smuli, 1, 63, smin},         {OP_smuli, 3, 0, 3},
        {OP_smuli, 1, 64, 0},             {OP_smuli, 1, -1, 0},            {OP_sdivi, -8, 1, -4},
        {OP_sdivi, -7, 1, -4},            {OP_sdivi, -1, 63, -1},          {OP_sdivi, -1, 0, -1},
        {OP_sdivi, -5, 64, -1},           {OP_sdivi, 5, 100, 0},           {OP_sdivi, smin, -1, -1},
        {OP_andi, 5, -3, 1},              {OP_andi, 0, 5, 0},              {OP_andi, 5, 0, 0},
        {OP_ori, 0, 0, 0},                {OP_ori, 0, -1, 1},              {OP_ori, 7, 0, 1},
        {OP_bandi, 5, 3, 1},              {OP_bandi, 4, 3, 0},             {OP_bori, 4, 3, 7},
        {OP_bxori, 5, 3, 6},              {OP_bxori, -1, smax, smin},      {OP_eqi, S8(1) << 32, 0, 0},
        {OP_neqi, S8(1) << 32, 0, 1},     {OP_eqi, -4, -4, 1},             {OP_lsi, -1, 0, 1},
        {OP_lsi, 0, -1, 0},               {OP_gri, smax, smin, 1},         {OP_gri, smin, smax, 0},
        {OP_greqi, 5, 5, 1},              {OP_greqi, 4, 5, 0},             {OP_lseqi, 5, 5, 1},
        {OP_lseqi, 6, 5, 0},              {OP_noti, 0, 0, 1},              {OP_noti, -1, 0, 0},
        {OP_noti, smin, 0, 0},
    };
    object_builder b;
    for (const auto &c : cases) {
        set_int(b, 1, c.x);
        set_int(b, 2, c.y);
        // No case expects 99, so a handler that fails to write its destination shows up as 99.
        set_int(b, 3, 99);
        // noti has one source, so its destination is the second operand, but it is still register
        // 3 and the print below serves both forms.
        if (c.op == OP_noti) b.op(OP_noti, {1, 3});
        else b.op(c.op, {1, 2, 3});
        print_int(b, 3);
    }
    exit_with(b, 0);
    run_result r = run_vm(b);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<S8> got = output_numbers(r.out);
    // Must hold before the loop, which indexes cases by the position in the output.
    ASSERT_EQ(got.size(), std::size(cases)) << r.out;
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i], cases[i].expected) << opcode[cases[i].op].op << " " << cases[i].x << " " << cases[i].y;
    }
}

// A handler has to read both operands before it writes the result. With 12 in register 1, X - X
// gives 0, X > X gives 0 and X == X gives 1; then 12 + 30 gives 42, and a move onto itself keeps
// it.
TEST(Interpreter, DestinationMayBeAnOperand)
{
    object_builder b;
    set_int(b, 1, 12);
    b.op(OP_subi, {1, 1, 1});
    print_int(b, 1);
    set_int(b, 1, 12);
    b.op(OP_gri, {1, 1, 1});
    print_int(b, 1);
    set_int(b, 1, 12);
    b.op(OP_eqi, {1, 1, 1});
    print_int(b, 1);
    set_int(b, 1, 12);
    set_int(b, 2, 30);
    b.op(OP_addi, {1, 2, 1});
    print_int(b, 1);
    b.op(OP_movi, {1, 1});
    print_int(b, 1);
    exit_with(b, 0);
    EXPECT_EQ(run_vm(b).out, "0\n0\n1\n42\n42\n");
}

// Also used for comparisons, where expected holds 0 or 1 and is converted to an integer before it
// is compared with the output.
struct double_case {
    U1 op;
    F8 x, y, expected;
};

// Results leave the VM as bit patterns: pulld stores regd[3] in a data slot, loada fetches the
// same 8 bytes into regi[4], and they are printed as an integer. No decimal rounding can hide a
// wrong bit. Unlike divi, divd by zero is not fatal and gives an infinity or a NaN.
TEST(Interpreter, DoubleArithmetic)
{
    const F8 inf = std::numeric_limits<F8>::infinity(), nan = std::numeric_limits<F8>::quiet_NaN();
    const double_case cases[] = {
        {OP_addd, 1.5, 2.25, 3.75}, {OP_subd, 1.0, 3.0, -2.0}, {OP_muld, -1.5, 4.0, -6.0}, {OP_divd, 1.0, 8.0, 0.125},
        {OP_divd, 1.0, 0.0, inf},   {OP_divd, -1.0, 0.0, -inf}, {OP_divd, 0.0, 0.0, nan},  {OP_addd, nan, 1.0, nan},
        {OP_muld, inf, 0.0, nan},   {OP_subd, 0.0, 0.0, 0.0},
    };
    object_builder b;
    // One slot serves all cases, because each stores its result there before reading it back.
    S8 result = b.var(QUADWORD, {0});
    for (const auto &c : cases) {
        S8 x = b.var_doubles({c.x});
        S8 y = b.var_doubles({c.y});
        b.op(OP_loadd, {x, 0, 1});
        b.op(OP_loadd, {y, 0, 2});
        b.op(c.op, {1, 2, 3});
        // pulld adds two registers to form its address, so the slot goes into register 10 and a
        // zero offset into register 11.
        set_int(b, 10, result);
        set_int(b, 11, 0);
        b.op(OP_pulld, {3, 10, 11});
        b.op(OP_loada, {result, 0, 4});
        print_int(b, 4);
    }
    exit_with(b, 0);
    run_result r = run_vm(b);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<S8> got = output_numbers(r.out);
    ASSERT_EQ(got.size(), std::size(cases)) << r.out;
    for (size_t i = 0; i < got.size(); i++) {
        F8 d = double_of(got[i]);
        // The sign and payload of a computed NaN depend on the platform, so only its being a NaN
        // is checked. The other results must match bit for bit.
        if (std::isnan(cases[i].expected)) EXPECT_TRUE(std::isnan(d)) << i;
        else EXPECT_EQ(got[i], bits_of(cases[i].expected)) << i << ": " << d;
    }
}

// A double operation followed by one that reads its result as X, as Y or as
// both: both results bit for bit. Then a run of three, each reading the
// result before it.
// X op Y as the machine gives it: a NaN operand comes out quieted, X's when
// both are NaNs.
F8 double_operation(U1 op, F8 x, F8 y)
{
    const S8 quiet = 0x0008000000000000LL;
    if (x != x) return double_of(bits_of(x) | quiet);
    if (y != y) return double_of(bits_of(y) | quiet);
    return op == OP_addd ? x + y : op == OP_subd ? x - y : op == OP_muld ? x * y : x / y;
}

// Every pair of double operations in which the second reads the first's
// result as X, as Y or as both, on the doubles a, b (the first's operands)
// and c (the second's other operand).
void check_double_pairs(F8 a, F8 b, F8 c)
{
    const U1 operations[] = {OP_addd, OP_subd, OP_muld, OP_divd};
    auto apply = double_operation;
    object_builder prog;
    S8 result = prog.var(QUADWORD, {0});
    prog.op(OP_loadd, {prog.var_doubles({a}), 0, 1});
    prog.op(OP_loadd, {prog.var_doubles({b}), 0, 2});
    prog.op(OP_loadd, {prog.var_doubles({c}), 0, 4});
    set_int(prog, 10, result);
    set_int(prog, 11, 0);
    auto print_bits = [&](U1 reg) {
        prog.op(OP_pulld, {reg, 10, 11});
        prog.op(OP_loada, {result, 0, 12});
        print_int(prog, 12);
    };
    std::vector<S8> expected;
    for (U1 first : operations)
        for (U1 second : operations)
            for (int use = 0; use < 3; use++) {
                prog.op(first, {1, 2, 3});
                const S8 x = use == 1 ? 4 : 3, y = use == 0 ? 4 : 3;
                prog.op(second, {x, y, 5});
                print_bits(3);
                print_bits(5);
                F8 r = apply(first, a, b);
                expected.push_back(bits_of(r));
                expected.push_back(bits_of(apply(second, x == 3 ? r : c, y == 3 ? r : c)));
            }
    prog.op(OP_addd, {1, 2, 3});
    prog.op(OP_muld, {3, 3, 5});
    prog.op(OP_subd, {5, 3, 6});
    print_bits(3);
    print_bits(5);
    print_bits(6);
    const F8 sum = apply(OP_addd, a, b), square = apply(OP_muld, sum, sum);
    expected.push_back(bits_of(sum));
    expected.push_back(bits_of(square));
    expected.push_back(bits_of(apply(OP_subd, square, sum)));
    exit_with(prog, 0);
    run_result r = run_vm(prog);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(output_numbers(r.out), expected);
}

TEST(Interpreter, DoubleOperationsOnTheResultBefore)
{
    check_double_pairs(0.1, 3.0, 7.0);
}

// The NaN that comes out of a pair is the one the two single operations give:
// the first's X, its Y or both NaNs, the second's other operand a NaN too
// (quiet, signaling, negative, with a payload).
TEST(Interpreter, DoubleOperationsOnTheResultBeforeKeepNaNPayloads)
{
    const F8 quiet = double_of(0x7FF8000000000000LL), signaling = double_of(0x7FF0000000000001LL),
             negative = double_of(static_cast<S8>(0xFFFC000000000000ULL)),
             payload = double_of(0x7FF8000000000123LL);
    const struct {
        F8 a, b, c;
    } cases[] = {{quiet, 1.0, negative}, {1.0, signaling, payload}, {negative, payload, 2.0},
                 {signaling, quiet, negative}, {2.0, 0.5, payload}};
    for (const auto &t : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << bits_of(t.a) << " " << bits_of(t.b) << " " << bits_of(t.c));
        check_double_pairs(t.a, t.b, t.c);
    }
}

// The comparisons read regd but write regi, and both files have a register 3. An integer result
// must appear in regi[3] while regd[3] keeps its own value.
TEST(Interpreter, DoubleComparisonsWriteTheIntegerRegister)
{
    const F8 inf = std::numeric_limits<F8>::infinity(), nan = std::numeric_limits<F8>::quiet_NaN();
    // The zeros of both signs are equal, so eqd gives 1 and lsd gives 0. With a NaN on either side
    // every comparison gives 0 except neqd, which gives 1.
    const double_case cases[] = {
        {OP_eqd, 0.0, -0.0, 1}, {OP_lsd, -0.0, 0.0, 0},  {OP_eqd, nan, 1.0, 0},  {OP_neqd, nan, 1.0, 1},
        {OP_grd, nan, 1.0, 0},  {OP_lsd, nan, 1.0, 0},   {OP_greqd, nan, 1.0, 0}, {OP_lseqd, 1.0, nan, 0},
        {OP_eqd, nan, nan, 0},  {OP_grd, inf, 1e308, 1}, {OP_lsd, -inf, -1e308, 1}, {OP_greqd, 2.0, 2.0, 1},
        {OP_lseqd, 3.0, 2.0, 0}, {OP_neqd, 2.0, 2.0, 0},
    };
    object_builder b;
    S8 seven = b.var_doubles({7.5});
    for (const auto &c : cases) {
        S8 x = b.var_doubles({c.x});
        S8 y = b.var_doubles({c.y});
        b.op(OP_loadd, {x, 0, 1});
        b.op(OP_loadd, {y, 0, 2});
        // regd[3] gets 7.5 and regi[3] gets 99, so a result written to the wrong file would leave
        // the 99 to be printed and spoil the 7.5 printed at the end.
        b.op(OP_loadd, {seven, 0, 3});
        set_int(b, 3, 99);
        b.op(c.op, {1, 2, 3});
        print_int(b, 3);
    }
    print_double(b, 3);
    exit_with(b, 0);
    run_result r = run_vm(b);
    ASSERT_EQ(r.status, 0) << r.out;
    std::string expected;
    // The cast matters: std::to_string of the double 1.0 would give "1.000000" instead of "1".
    for (const auto &c : cases) expected += std::to_string(static_cast<int>(c.expected)) + "\n";
    EXPECT_EQ(r.out, expected + "7.5000000000\n");
}

// Narrow loads must zero-extend, narrow stores must leave their neighbours alone, and multi-byte
// values lie in data memory with the least significant byte first.
TEST(Interpreter, MemoryAccessWidthsAndByteOrder)
{
    object_builder b;
    // 0x80 shows whether a byte is zero-extended (128) or sign-extended (-128). Bytes 1 to 8 start
    // at offset 1, so the quadword read there is also not aligned to the variable. 0x55 at offset
    // 9 is kept for the last load.
    S8 bytes = b.var(BYTE, {0x80, 1, 2, 3, 4, 5, 6, 7, 8, 0x55});
    S8 words = b.var(WORD, {0xFFFF, 0x1111, 0x2222});
    S8 quads = b.var(QUADWORD, {0, 0, 0, 0x1234});
    set_int(b, 1, bytes);
    set_int(b, 2, 0);
    b.op(OP_pushb, {1, 2, 3});
    print_int(b, 3); // 128
    set_int(b, 2, 1);
    b.op(OP_pushqw, {1, 2, 3});
    print_int(b, 3); // bytes 01..08 at ascending addresses
    set_int(b, 4, words);
    set_int(b, 2, 0);
    b.op(OP_pushw, {4, 2, 3});
    print_int(b, 3); // 65535
    set_int(b, 5, -1);
    set_int(b, 2, 2);
    // Stores the low 16 bits of -1 at offset 2, over 0x1111. The doubleword at offset 0 then reads
    // FFFF FFFF, which is 4294967295 when zero-extended, and the word at offset 4 must still be
    // 0x2222.
    b.op(OP_pullw, {5, 4, 2});
    set_int(b, 2, 0);
    b.op(OP_pushdw, {4, 2, 3});
    print_int(b, 3); // FFFF FFFF
    set_int(b, 2, 4);
    b.op(OP_pushw, {4, 2, 3});
    print_int(b, 3); // neighbour 0x2222 untouched
    set_int(b, 5, 0x1122334455667788LL);
    set_int(b, 2, 0);
    set_int(b, 6, quads);
    // Only 0x55667788 is stored. The upper half of the first quadword was 0 and has to stay so,
    // which the 8-byte read after it shows.
    b.op(OP_pulldw, {5, 6, 2});
    b.op(OP_pushqw, {6, 2, 3});
    print_int(b, 3); // only the low 4 bytes written
    b.op(OP_pullb, {5, 6, 2});
    b.op(OP_pushb, {6, 2, 3});
    print_int(b, 3); // 0x88
    set_int(b, 5, smin + 5);
    b.op(OP_pullqw, {5, 6, 2});
    b.op(OP_pushqw, {6, 2, 3});
    print_int(b, 3);
    // load adds its two fields without touching memory, giving quads + 24, the address of the
    // fourth quadword. loada with the same fields reads the 0x1234 stored there.
    b.op(OP_load, {quads, 24, 7});
    print_int(b, 7); // the address itself
    b.op(OP_loada, {quads, 24, 7});
    print_int(b, 7); // the quadword there
    set_int(b, 8, bytes);
    set_int(b, 9, 9);
    // Register 8 is both base address and destination, so the address must be complete before the
    // result overwrites it: bytes + 9 holds 0x55, printed as 85.
    b.op(OP_pushb, {8, 9, 8});
    print_int(b, 8); // destination is the address register
    exit_with(b, 0);
    run_result r = run_vm(b);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<S8> expected{128,
                             0x0807060504030201LL,
                             65535,
                             0xFFFFFFFFLL,
                             0x2222,
                             0x55667788LL,
                             0x88,
                             smin + 5,
                             quads + 24,
                             0x1234,
                             0x55};
    EXPECT_EQ(output_numbers(r.out), expected);
}

// Sends each pattern through the double instructions that only move data and expects the same 64
// bits at the end.
TEST(Interpreter, DoublesMoveBitForBit)
{
    // These patterns suffer when a move is done as arithmetic: -0.0 can lose its sign, the second
    // is a signalling NaN that would turn quiet, and 1 is the smallest subnormal, which flushing
    // to zero would erase.
    const S8 patterns[] = {bits_of(-0.0), 0x7FF0000000000123LL, bits_of(std::numeric_limits<F8>::infinity()),
                           bits_of(1.0), 1};
    object_builder b;
    S8 slot = b.var(QUADWORD, {0, 0});
    // The variable has two quadwords. Registers 11 and 12 hold the offsets 0 and 8 that select one
    // of them.
    set_int(b, 10, slot);
    set_int(b, 11, 0);
    set_int(b, 12, 8);
    for (S8 p : patterns) {
        // The path is regi[1], first quadword, regd[1], regd[2], stack, regd[3], second quadword,
        // regd[4], first quadword, regi[5]. The push and the pop both reverse the byte order, so
        // the two reversals cancel out.
        set_int(b, 1, p);
        b.op(OP_pullqw, {1, 10, 11});
        b.op(OP_pushd, {10, 11, 1});
        b.op(OP_movd, {1, 2});
        b.op(OP_stpushd, {2});
        b.op(OP_stpopd, {3});
        b.op(OP_pulld, {3, 10, 12});
        b.op(OP_loadd, {slot, 8, 4});
        b.op(OP_pulld, {4, 10, 11});
        b.op(OP_loada, {slot, 0, 5});
        print_int(b, 5);
    }
    exit_with(b, 0);
    run_result r = run_vm(b);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(output_numbers(r.out), std::vector<S8>(std::begin(patterns), std::end(patterns)));
}

// Programs on a data memory of exactly 100 bytes: no variables, one CPU, -S 100.
const std::vector<std::string> hundred_bytes{"-q", "-C", "1", "-S", "100"};
// These lines are printed even with -q, so they stand before the fatal lines in the expected
// output.
const std::string hundred_bytes_lines = "max_cpu: cores set to: 1\nstack_size: stack size set to 100\n";

// address is the sum the VM forms, not a register value. inside tells whether the full width of
// the access still fits below 100.
struct access_case {
    U1 op;
    S8 address;
    bool inside;
};

TEST(Interpreter, DataAccessOutsideDataMemoryIsFatal)
{
    const access_case cases[] = {
        {OP_pushb, 99, true},  {OP_pushb, 100, false}, {OP_pushw, 98, true},  {OP_pushw, 99, false},
        {OP_pushdw, 96, true}, {OP_pushdw, 97, false}, {OP_pushqw, 92, true}, {OP_pushqw, 93, false},
        {OP_pushd, -1, false}, {OP_pullb, 99, true},   {OP_pullb, smin, false}, {OP_pullw, 99, false},
        {OP_pulldw, 97, false}, {OP_pullqw, 93, false}, {OP_pulld, 92, true},  {OP_loada, 93, false},
        {OP_loadd, 92, true},  {OP_loadd, -8, false},
    };
    // An integer load runs alone, as the first of a compare and a jmpi on the
    // loaded register, and before an addi of the loaded register.
    enum { alone, branched, added };
    for (int form : {alone, branched, added})
    for (const auto &c : cases) {
        bool pull = c.op >= OP_pullb && c.op <= OP_pulld;
        if (form != alone && !(c.op >= OP_pushb && c.op <= OP_pushqw)) continue;
        object_builder b;
        set_int(b, 1, static_cast<S8>(static_cast<uint64_t>(c.address) - 50));   // wraps like the VM's sum
        set_int(b, 2, 50);
        S8 at;
        if (c.op == OP_loada || c.op == OP_loadd) at = b.op(c.op, {c.address - 7, 7, 3});
        else if (pull) at = b.op(c.op, {3, 1, 2});
        else at = b.op(c.op, {1, 2, 3});
        if (form == branched) {
            b.op(OP_lsi, {3, 2, 4});
            b.op(OP_jmpi, {4, b.here() + 10});
        } else if (form == added) {
            b.op(OP_addi, {2, 3, 4});
        }
        exit_with(b, 7);
        run_result r = run_vm(b, hundred_bytes);
        std::string what = std::string(reinterpret_cast<const char *>(opcode[c.op].op)) + " " + std::to_string(c.address);
        if (c.inside) {
            EXPECT_EQ(r.status, 7) << what << r.out;
        } else {
            EXPECT_EQ(r.status, 1) << what;
            EXPECT_EQ(r.out, hundred_bytes_lines +
                                 fatal_lines("FATAL ERROR: " + std::string(reinterpret_cast<const char *>(opcode[c.op].op)) +
                                                 ": address " + std::to_string(c.address) + " outside of data memory!",
                                             at))
                << what;
        }
    }
}

TEST(Interpreter, DivisionByZeroIsFatal)
{
    for (U1 op : {OP_divi, OP_modi}) {
        object_builder b;
        set_int(b, 1, 5);
        // Register 2 is the divisor and is never set; it is 0 because interpret starts from a
        // zeroed cpu_state.
        S8 at = b.op(op, {1, 2, 3});
        exit_with(b, 0);
        run_result r = run_vm(b);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, fatal_lines("FATAL ERROR: " + std::string(reinterpret_cast<const char *>(opcode[op].op)) +
                                         ": division by zero!",
                                     at));
    }
}

TEST(Interpreter, ConditionalJumps)
{
    object_builder b;
    // jmpi on -1 jumps over the print of 111, on 0 it falls through to the print of 222.
    set_int(b, 1, -1);
    // The target lies ahead and is not known yet, so 0 holds its place until patch fills in
    // argument 1, counted from 0.
    S8 taken = b.op(OP_jmpi, {1, 0});
    set_int(b, 9, 111);
    print_int(b, 9);
    b.patch(taken, 1, b.here());
    set_int(b, 1, 0);
    // jmpi is 10 bytes long: the opcode, one register byte and an 8-byte label. here() + 10 is
    // thus the instruction right after it, a valid start as the check before the run demands.
    b.op(OP_jmpi, {1, b.here() + 10});
    set_int(b, 9, 222);
    print_int(b, 9);
    // inclsijmpi: counter 0, limit 5: body runs for 0..4, the counter ends at 5.
    set_int(b, 2, 0);
    set_int(b, 3, 5);
    set_int(b, 4, 0);
    S8 body = b.here();
    b.op(OP_addi, {4, 2, 4});
    // The increment comes before the comparison: after the fifth pass 4 becomes 5, 5 < 5 is false
    // and the loop ends with the sum 10.
    b.op(OP_inclsijmpi, {2, 3, body});
    print_int(b, 4); // 0+1+2+3+4
    print_int(b, 2);
    // decgrijmpi: from 3 down to limit 0: body runs for 3, 2, 1, counter ends at 0.
    set_int(b, 2, 3);
    set_int(b, 3, 0);
    set_int(b, 4, 0);
    body = b.here();
    b.op(OP_addi, {4, 2, 4});
    // After the pass for 1 the counter becomes 0, 0 > 0 is false and the loop ends with the sum 3
    // + 2 + 1 = 6.
    b.op(OP_decgrijmpi, {2, 3, body});
    print_int(b, 4);
    print_int(b, 2);
    // inclsijmpi wraps the largest value and jumps when the limit is above the most negative.
    set_int(b, 2, smax);
    set_int(b, 3, 0);
    // smax + 1 wraps to smin, which is below the limit 0, so the jump over the print of 333 is
    // taken.
    S8 wrap = b.op(OP_inclsijmpi, {2, 3, 0});
    set_int(b, 9, 333);
    print_int(b, 9);
    b.patch(wrap, 2, b.here());
    print_int(b, 2);
    // jmpa to a label loaded with loadl skips the print of 444.
    S8 label = b.op(OP_loadl, {0, 7});
    b.op(OP_jmpa, {7});
    set_int(b, 9, 444);
    print_int(b, 9);
    b.patch(label, 0, b.here());
    exit_with(b, 0);
    run_result r = run_vm(b);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(output_numbers(r.out), (std::vector<S8>{222, 10, 5, 6, 0, smin}));
}

struct branch_case {
    U1 op;
    F8 x, y; // integers for the integer compares and noti
    bool truth;
};

// A jmpi on reg over a print of 111, which is expected unless the jump is taken.
void skip_unless_jumped(object_builder &b, std::string &expected, U1 reg, bool jumps)
{
    S8 jump = b.op(OP_jmpi, {reg, 0});
    set_int(b, 9, 111);
    print_int(b, 9);
    b.patch(jump, 1, b.here());
    if (!jumps) expected += "111\n";
}

// A truth value followed by a jmpi on it: the register is written and the
// jump taken exactly when it is 1, also when the destination is an operand.
// A jump straight to such a jmpi runs it alone, and a jmpi after a compare
// tests its own register.
TEST(Interpreter, TruthValuesBranchedOn)
{
    const F8 nan = std::numeric_limits<F8>::quiet_NaN();
    const branch_case cases[] = {
        {OP_eqi, 4, 4, true},      {OP_eqi, 4, -4, false},   {OP_neqi, 1, 2, true},    {OP_neqi, 2, 2, false},
        {OP_gri, 0, -1, true},     {OP_gri, -1, 0, false},   {OP_lsi, -1, 0, true},    {OP_lsi, 5, 5, false},
        {OP_greqi, 5, 5, true},    {OP_greqi, 4, 5, false},  {OP_lseqi, 5, 5, true},   {OP_lseqi, 6, 5, false},
        {OP_eqd, 0.0, -0.0, true}, {OP_eqd, nan, nan, false}, {OP_neqd, nan, 1, true}, {OP_neqd, 2, 2, false},
        {OP_grd, 2, 1, true},      {OP_grd, nan, 1, false},  {OP_lsd, -1, 0, true},    {OP_lsd, 1, nan, false},
        {OP_greqd, 2, 2, true},    {OP_greqd, nan, 2, false}, {OP_lseqd, 1, 2, true},  {OP_lseqd, 3, 2, false},
        {OP_noti, 0, 0, true},     {OP_noti, -1, 0, false},
    };
    object_builder b;
    std::string expected;
    for (const auto &c : cases) {
        bool doubles = c.op >= OP_eqd && c.op <= OP_lseqd;
        if (doubles) {
            b.op(OP_loadd, {b.var_doubles({c.x}), 0, 1});
            b.op(OP_loadd, {b.var_doubles({c.y}), 0, 2});
        } else {
            set_int(b, 1, static_cast<S8>(c.x));
            set_int(b, 2, static_cast<S8>(c.y));
        }
        set_int(b, 3, 99);
        if (c.op == OP_noti) b.op(OP_noti, {1, 3});
        else b.op(c.op, {1, 2, 3});
        skip_unless_jumped(b, expected, 3, c.truth);
        print_int(b, 3);
        expected += c.truth ? "1\n" : "0\n";
    }
    // lsi 3, 2, 3: reads 3 before it writes it (4 < 5).
    set_int(b, 2, 5);
    set_int(b, 3, 4);
    b.op(OP_lsi, {3, 2, 3});
    skip_unless_jumped(b, expected, 3, true);
    // A jump past the compare to its jmpi, which then sees 1 in register 3.
    set_int(b, 1, 5);
    set_int(b, 3, 1);
    S8 over = b.op(OP_jmp, {0});
    b.op(OP_lsi, {1, 2, 3});
    b.patch(over, 0, b.here());
    skip_unless_jumped(b, expected, 3, true);
    // A compare that is true, then a jmpi on register 4, which holds 0.
    set_int(b, 4, 0);
    b.op(OP_eqi, {1, 2, 3});
    skip_unless_jumped(b, expected, 4, false);
    print_int(b, 3);
    expected += "1\n";
    exit_with(b, 0);
    run_result r = run_vm(b);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, expected);
}

// An integer load, a compare of the loaded register and a jmpi on the result,
// every load with every compare, against the loaded value itself and against
// 0 and -3: the load zero-extends, both registers are written, the jump
// follows the truth value, also when the compare reads the loaded register
// twice or writes its truth value over it.
TEST(Interpreter, LoadsComparedAndBranchedOn)
{
    const U1 loads[] = {OP_pushb, OP_pushw, OP_pushdw, OP_pushqw};
    const S8 loaded[] = {254, 65534, 4294967294, -2};
    const U1 compares[] = {OP_eqi, OP_neqi, OP_gri, OP_lsi, OP_greqi, OP_lseqi};
    auto truth_of = [](U1 op, S8 x, S8 y) {
        return op == OP_eqi ? x == y : op == OP_neqi ? x != y : op == OP_gri ? x > y : op == OP_lsi ? x < y
                                                                            : op == OP_greqi ? x >= y : x <= y;
    };
    object_builder b;
    S8 minus_two = b.var(QUADWORD, {-2});
    std::string expected;
    set_int(b, 1, minus_two);
    set_int(b, 2, 0);
    for (size_t l = 0; l < std::size(loads); l++)
        for (U1 compare : compares)
            for (S8 y : {loaded[l], S8(0), S8(-3)}) {
                set_int(b, 4, y);
                set_int(b, 5, 99);
                b.op(loads[l], {1, 2, 3});
                b.op(compare, {3, 4, 5});
                bool truth = truth_of(compare, loaded[l], y);
                skip_unless_jumped(b, expected, 5, truth);
                print_int(b, 3);
                print_int(b, 5);
                expected += std::to_string(loaded[l]) + "\n" + (truth ? "1\n" : "0\n");
            }
    b.op(OP_pushb, {1, 2, 3});
    b.op(OP_lsi, {3, 3, 5});
    skip_unless_jumped(b, expected, 5, false);
    set_int(b, 4, 254);
    b.op(OP_pushb, {1, 2, 3});
    b.op(OP_eqi, {3, 4, 3});
    skip_unless_jumped(b, expected, 3, true);
    print_int(b, 3);
    expected += "1\n";
    exit_with(b, 0);
    run_result r = run_vm(b);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, expected);
}

// An integer load and an integer operation that reads the loaded register as
// X or as Y: the loaded value zero-extended, the operation wrapping.
TEST(Interpreter, LoadsUsedAtOnce)
{
    const U1 loads[] = {OP_pushb, OP_pushw, OP_pushdw, OP_pushqw};
    const uint64_t loaded[] = {254, 65534, 4294967294, static_cast<uint64_t>(-2)};
    const U1 operations[] = {OP_addi, OP_subi, OP_muli, OP_bandi, OP_bori, OP_bxori};
    auto apply = [](U1 op, uint64_t x, uint64_t y) {
        return op == OP_addi ? x + y : op == OP_subi ? x - y : op == OP_muli ? x * y : op == OP_bandi ? x & y : op == OP_bori ? x | y : x ^ y;
    };
    const uint64_t other = 0x7000000000000003;
    object_builder b;
    S8 minus_two = b.var(QUADWORD, {-2});
    set_int(b, 1, minus_two);
    set_int(b, 2, 0);
    set_int(b, 4, static_cast<S8>(other));
    std::vector<S8> expected;
    for (size_t l = 0; l < std::size(loads); l++)
        for (U1 op : operations)
            for (bool as_x : {true, false}) {
                b.op(loads[l], {1, 2, 3});
                if (as_x) b.op(op, {3, 4, 5});
                else b.op(op, {4, 3, 5});
                print_int(b, 3);
                print_int(b, 5);
                expected.push_back(static_cast<S8>(loaded[l]));
                expected.push_back(static_cast<S8>(as_x ? apply(op, loaded[l], other) : apply(op, other, loaded[l])));
            }
    exit_with(b, 0);
    run_result r = run_vm(b);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(output_numbers(r.out), expected);
}

// An integer operation followed by one that reads its result as X or as Y,
// every pair of them: both results, wrapping.
TEST(Interpreter, IntegerOperationsOnTheResultBefore)
{
    const U1 operations[] = {OP_addi, OP_subi, OP_muli, OP_bandi, OP_bori, OP_bxori};
    auto apply = [](U1 op, uint64_t x, uint64_t y) {
        return op == OP_addi ? x + y : op == OP_subi ? x - y : op == OP_muli ? x * y : op == OP_bandi ? x & y : op == OP_bori ? x | y : x ^ y;
    };
    const uint64_t a = 0x7000000000000003, b_value = static_cast<uint64_t>(-5), c = 0x0F0F0F0F12345678;
    object_builder b;
    set_int(b, 1, static_cast<S8>(a));
    set_int(b, 2, static_cast<S8>(b_value));
    set_int(b, 4, static_cast<S8>(c));
    std::vector<S8> expected;
    for (U1 first : operations)
        for (U1 second : operations)
            for (bool as_x : {true, false}) {
                b.op(first, {1, 2, 3});
                if (as_x) b.op(second, {3, 4, 5});
                else b.op(second, {4, 3, 5});
                print_int(b, 3);
                print_int(b, 5);
                uint64_t r = apply(first, a, b_value);
                expected.push_back(static_cast<S8>(r));
                expected.push_back(static_cast<S8>(as_x ? apply(second, r, c) : apply(second, c, r)));
            }
    exit_with(b, 0);
    run_result r = run_vm(b);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(output_numbers(r.out), expected);
}

// A recursive subroutine that calls itself until `depth` calls are nested,
// then returns through all of them; afterwards jsra calls a second one
// through a register loaded with loadl. Returns the position of the inner jsr.
S8 nested_calls(object_builder &b, S8 depth)
{
    // Register 1 counts the calls made, 2 holds the wanted depth, 3 the constant 1, 4 the result
    // of the comparison, 5 the label for jsra and 6 the mark 77 of the second subroutine.
    set_int(b, 1, 0);
    set_int(b, 2, depth);
    S8 call = b.op(OP_jsr, {0});
    print_int(b, 1);
    S8 label = b.op(OP_loadl, {0, 5});
    b.op(OP_jsra, {5});
    print_int(b, 6);
    exit_with(b, 0);
    S8 sub = b.here();
    b.patch(call, 0, sub);
    set_int(b, 3, 1);
    b.op(OP_addi, {1, 3, 1});
    // Goes deeper while the count is below the depth. With depth 256 the 256th entry finds 256 <
    // 256 false and starts returning.
    b.op(OP_lsi, {1, 2, 4});
    S8 deeper = b.op(OP_jmpi, {4, 0});
    b.op(OP_rts);
    b.patch(deeper, 1, b.here());
    // Makes every nested call after the first, so this is the jsr that finds the jumpstack full
    // when the depth is too great.
    S8 inner = b.op(OP_jsr, {sub});
    b.op(OP_rts);
    b.patch(label, 0, b.here());
    set_int(b, 6, 77);
    b.op(OP_rts);
    return inner;
}

// The jumpstack has entries 0 to 255. The first jsr fills entry 0 and the inner one the other 255,
// so 256 calls fit and the 257th is fatal. The 77 shows that the stack is usable again after it
// has been unwound.
TEST(Interpreter, SubroutinesNestUpTo256Calls)
{
    object_builder b;
    nested_calls(b, 256);
    run_result r = run_vm(b);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "256\n77\n");

    object_builder too_deep;
    S8 inner = nested_calls(too_deep, 257);
    r = run_vm(too_deep);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, fatal_lines("ERROR: jumpstack full, no more jsr!", inner));
}

TEST(Interpreter, BadControlTransfersAreFatal)
{
    struct transfer_case {
        const char *what;
        U1 op;
        S8 target; // code position in register 1
        std::string message;
    };
    // Code: load r1 (18 bytes) at 16, the transfer at 34, then 2 rts.
    const transfer_case cases[] = {
        {"jmpa into an instruction", OP_jmpa, 17, "FATAL ERROR: jmpa: no instruction at code address 17!"},
        {"jmpa past the code", OP_jmpa, 1000, "FATAL ERROR: jmpa: no instruction at code address 1000!"},
        {"jmpa to the end of the code", OP_jmpa, 38, "FATAL ERROR: jmpa: no instruction at code address 38!"},
        {"jsra into the header", OP_jsra, 0, "FATAL ERROR: jsra: no instruction at code address 0!"},
        {"jsra negative", OP_jsra, -16, "FATAL ERROR: jsra: no instruction at code address -16!"},
        {"rts on an empty jumpstack", OP_rts, 0, "ERROR: jumpstack empty, no more rts!"},
    };
    for (const auto &c : cases) {
        object_builder b;
        set_int(b, 1, c.target);
        // rts takes no operand, so the target loaded into register 1 plays no part in that case.
        S8 at = c.op == OP_rts ? b.op(OP_rts) : b.op(c.op, {1});
        // The two rts occupy 36 and 37, so the code ends at 38. That position is refused as a jump
        // target although running on into it is caught separately by the sentinel.
        b.op(OP_rts);
        b.op(OP_rts);
        run_result r = run_vm(b);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, fatal_lines(c.message, at)) << c.what;
    }
}

// fill_jump_offsets checks every label before the first instruction runs. The program would print
// 5 first, so an output of nothing but the fatal lines proves that the CPU never started. Target
// 17 lies inside the first instruction, which starts at 16; the other two lie outside the code.
TEST(Interpreter, LabelsOffInstructionStartsStopTheCpuBeforeItStarts)
{
    for (U1 op : {OP_jmp, OP_jmpi, OP_inclsijmpi, OP_decgrijmpi, OP_jsr}) {
        for (S8 target : {S8(17), S8(-5), S8(100000)}) {
            object_builder b;
            set_int(b, 9, 5);
            print_int(b, 9);
            // The label is the only operand of jmp and jsr, follows one register in jmpi and
            // follows two in the counting jumps.
            S8 at = op == OP_jmp || op == OP_jsr ? b.op(op, {target}) : op == OP_jmpi ? b.op(op, {1, target}) : b.op(op, {1, 2, target});
            exit_with(b, 0);
            run_result r = run_vm(b);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, fatal_lines("FATAL error: setting jump offset failed! no instruction at target: " +
                                             std::to_string(target),
                                         at))
                << opcode[op].op << " " << target;
        }
    }
}

TEST(Interpreter, RunningOffTheEndOfTheCodeIsFatal)
{
    object_builder b;
    set_int(b, 1, 5);
    print_int(b, 1);
    // The position just after the last instruction, where the sentinel byte stands and which the
    // message must name.
    S8 end = b.here();
    run_result r = run_vm(b);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "5\n" + fatal_lines("FATAL ERROR: no instruction at code position " + std::to_string(end) +
                                             ", end of code reached!",
                                         end));

    // A jsr as the last instruction returns to the end of the code.
    object_builder call_last;
    // Jumps over the subroutine to the jsr at the end. That jsr stores the end of the code as its
    // return position, and rts goes there without a target check, so the sentinel has to catch it.
    S8 call = call_last.op(OP_jmp, {0});
    S8 sub = call_last.op(OP_rts);
    call_last.patch(call, 0, call_last.here());
    call_last.op(OP_jsr, {sub});
    r = run_vm(call_last);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("end of code reached!"), std::string::npos) << r.out;
}

// Values come back in reverse order of the pushes, which is why the expected list starts with the
// last element of ints.
TEST(Interpreter, StackValuesRoundTrip)
{
    const S8 ints[] = {0, -1, smax, smin, 0x0102030405060708LL};
    object_builder b;
    for (S8 v : ints) {
        set_int(b, 1, v);
        b.op(OP_stpushi, {1});
    }
    for (size_t i = 0; i < std::size(ints); i++) {
        b.op(OP_stpopi, {2});
        print_int(b, 2);
    }
    // A byte push keeps the low 8 bits; the pop is zero-extended.
    set_int(b, 1, 0x1FF);
    // 0x1FF loses its ninth bit and comes back as 255, not as -1.
    b.op(OP_stpushb, {1});
    b.op(OP_stpopb, {2});
    print_int(b, 2);
    // Integers go most significant byte first: the bytes pop as 1, 2, ..., 8.
    set_int(b, 1, 0x0102030405060708LL);
    b.op(OP_stpushi, {1});
    for (int i = 0; i < 8; i++) {
        b.op(OP_stpopb, {2});
        print_int(b, 2);
    }
    // A double goes the same way: 1.0 is 3F F0 00 ...
    S8 one = b.var_doubles({1.0});
    // Only the top two bytes of the double are popped, 63 and 240. The six left on the stack are
    // what the stack check further down finds.
    b.op(OP_loadd, {one, 0, 1});
    b.op(OP_stpushd, {1});
    b.op(OP_stpopb, {2});
    print_int(b, 2);
    b.op(OP_stpopb, {2});
    print_int(b, 2);
    b.op(OP_intr0, {26, 0, 0, 0}); // stack has data: not empty yet
    exit_with(b, 0);
    run_result r = run_vm(b);
    std::vector<S8> expected{0x0102030405060708LL, smin, smax, -1, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 0x3F, 0xF0};
    EXPECT_EQ(output_numbers(r.out.substr(0, r.out.find("ERROR"))), expected);
    EXPECT_NE(r.out.find("ERROR: stack has data!"), std::string::npos) << r.out;
}

// A push lowers sp before writing, so the byte at the top address is never used: a slice of 9
// bytes, set with -S 9, has room for 8.
TEST(Interpreter, StackRoomRules)
{
    const std::string empty = "FATAL ERROR: stack pointer can't pop empty stack!";
    const std::string full = "FATAL ERROR: stack pointer can't go below address 0!";
    struct stack_case {
        const char *what;
        std::vector<U1> ops; // the last one fails
        std::string message;
    };
    const stack_case cases[] = {
        {"stpopb on an empty stack", {OP_stpopb}, empty},
        {"stpopi on an empty stack", {OP_stpopi}, empty},
        {"stpopd on an empty stack", {OP_stpopd}, empty},
        {"stpopi with 1 byte", {OP_stpushb, OP_stpopi}, empty},
        {"stpopd with 7 bytes", {OP_stpushb, OP_stpushb, OP_stpushb, OP_stpushb, OP_stpushb, OP_stpushb, OP_stpushb, OP_stpopd}, empty},
        {"stpushb after 8 bytes in a 9-byte slice", {OP_stpushi, OP_stpushb}, full},
        {"stpushi with 7 bytes of room", {OP_stpushb, OP_stpushi}, full},
        {"stpushd with 7 bytes of room", {OP_stpushb, OP_stpushd}, full},
    };
    for (const auto &c : cases) {
        object_builder b;
        S8 at = 0;
        // After the loop, at is the position of the last instruction, the one expected to fail.
        for (U1 op : c.ops) at = b.op(op, {1});
        exit_with(b, 0);
        run_result r = run_vm(b, {"-q", "-S", "9"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, "stack_size: stack size set to 9\n" + fatal_lines(c.message, at)) << c.what;
    }
    // Exactly 8 bytes of room: the push succeeds.
    object_builder fits;
    fits.op(OP_stpushi, {1});
    exit_with(fits, 4);
    EXPECT_EQ(run_vm(fits, {"-q", "-S", "9"}).status, 4);
}

TEST(Interpreter, CpuZeroStackIsTheFirstSliceAfterTheVariables)
{
    // Variables of 10 bytes, 2 CPUs of 16 bytes: slice 0 covers 10..25, its top is 25.
    object_builder b;
    b.var(BYTE, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    set_int(b, 1, 0x1122334455667788LL);
    // sp starts at 25, so the push fills 17 to 24 with the most significant byte at 17. loada
    // reads those bytes with the least significant first, which turns 0x1122334455667788 into
    // 0x8877665544332211.
    b.op(OP_stpushi, {1});
    b.op(OP_loada, {17, 0, 2});
    print_int(b, 2);
    exit_with(b, 0);
    run_result r = run_vm(b, {"-q", "-C", "2", "-S", "16"});
    EXPECT_EQ(r.out, "max_cpu: cores set to: 2\nstack_size: stack size set to 16\n" + std::to_string(S8(0x8877665544332211LL)) + "\n");
}

TEST(Interpreter, ExitStatusFollowsTheReturnCode)
{
    // The process status keeps only the low 8 bits of the return code, so 256 becomes 0.
    const std::pair<S8, int> cases[] = {{0, 0}, {3, 3}, {255, 255}, {256, 0}};
    for (auto [code, status] : cases) {
        object_builder b;
        exit_with(b, code);
        EXPECT_EQ(run_vm(b).status, status) << code;
    }
}

TEST(Interpreter, StartMessagesUnlessQuiet)
{
    object_builder b;
    b.var(BYTE, {1, 2, 3, 4});
    exit_with(b, 0);
    run_result r = run_vm(b, {"-C", "1", "-S", "100"});
    ASSERT_EQ(r.status, 0);
    std::string cpu0 = r.out.substr(r.out.find("0 stack size:"));
    long long top = 0, bottom = 0, sp = 0, caller_top = 0, caller_bottom = 0;
    ASSERT_EQ(std::sscanf(cpu0.c_str(),
                          "0 stack size: 100\n0 sp top: %lld\n0 sp bottom: %lld\n0 sp: %lld\n0 sp caller top: %lld\n0 sp "
                          "caller bottom: %lld\n",
                          &top, &bottom, &sp, &caller_top, &caller_bottom),
              5)
        << cpu0;
    // Top and bottom are both addresses inside the slice, so 100 bytes give a difference of 99.
    EXPECT_EQ(top - bottom, 99);
    // The stack starts empty, and for CPU 0 the caller's bounds are its own, so take_over_stack
    // has nothing to copy.
    EXPECT_EQ(sp, top);
    EXPECT_EQ(caller_top, top);
    EXPECT_EQ(caller_bottom, bottom);
    // The code is 16 bytes of header, where ep starts, plus 23 bytes for the exit. The data is 4
    // bytes of variables plus one stack of 100.
    EXPECT_NE(cpu0.find("CPU 0 ready\ncodesize: 39 bytes\ndatasize: 104 bytes\nep: 16\n\nEXIT\n"), std::string::npos) << cpu0;
}

// The second CPU loops forever on a jump to itself while CPU 0 divides by register 3, which is
// still 0. The fatal end must stop the whole process without waiting for the other thread.
TEST(Interpreter, FatalEndOfCpuZeroWhileAnotherCpuRunsEndsTheProcess)
{
    object_builder b;
    S8 start = b.op(OP_loadl, {0, 1});
    b.op(OP_intr1, {0, 1, 0, 0});
    set_int(b, 2, 1);
    b.op(OP_divi, {2, 3, 4});
    S8 spin = b.here();
    b.patch(start, 0, spin);
    b.op(OP_jmp, {spin});
    run_options options;
    // Turns a process that never ends into a failed test instead of a test run that hangs.
    options.timeout_seconds = 20;
    run_result r = run_vm(b, {"-q"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("FATAL ERROR: divi: division by zero!"), std::string::npos) << r.out;
}

} // namespace
