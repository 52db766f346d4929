// The native-code mode end to end: every program runs on the interpreter and
// with -J, and both runs must print the same and end with the same status.
// The programs put their operands both in host registers and in the CPU's
// register file: a never-run block of three nested loops makes the "hot"
// registers the heaviest of the register map, the others stay in memory.
#include "format/opcodes.h"
#include "lib-func/data_info.h"
#include "tests/support/vm_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr S8 smax = std::numeric_limits<S8>::max();
constexpr S8 smin = std::numeric_limits<S8>::min();
constexpr U1 hot_int[] = {200, 201, 202, 203, 204, 205, 206, 207, 208};
constexpr U1 hot_double[] = {200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213};

// The raw bits tell apart what a floating-point compare does not: 0.0 equals -0.0, but their bits
// are 0 and smin.
S8 bits_of(F8 d)
{
    S8 b;
    std::memcpy(&b, &d, 8);
    return b;
}

// Three nested loops over uses of every hot register, jumped over.
void hot_block(object_builder &b)
{
    S8 over = b.op(OP_jmp, {0});
    S8 loop = b.here();
    for (U1 r : hot_int) b.op(OP_addi, {r, r, r});
    for (U1 r : hot_double) b.op(OP_addd, {r, r, r});
    // All three jumps go back to the same start, so their ranges enclose one another and each add
    // above lies inside three loops.
    for (int depth = 0; depth < 3; depth++) b.op(OP_jmp, {loop});
    // Operand 0 of the first jmp now leads past the block. Since the block never runs, the hot
    // registers keep their values.
    b.patch(over, 0, b.here());
}

const std::string no_backend_warning =
    "warning: -J: built without a native-code backend (Debian: libasmjit-dev), the interpreter runs\n";

// Runs the program both ways and expects the same output and status.
run_result expect_same_both_ways(const object_builder &b, const std::vector<std::string> &args = {"-q"},
                                 const std::string &what = "")
{
    run_result interpreted = run_vm(b, args);
    std::vector<std::string> native_args = args;
    native_args.push_back("-J");
    run_result native = run_vm(b, native_args);
#ifndef W5VM_HAVE_JIT
    native.err.erase(0, no_backend_warning.size());
#endif
    EXPECT_EQ(native.out, interpreted.out) << what;
    EXPECT_EQ(native.status, interpreted.status) << what;
    EXPECT_EQ(native.err, interpreted.err) << what;
    return native;
}

// Register triples (x, y, z) for every placement of the three operands and the aliased forms.
struct placement {
    U1 x, y, z;
};
constexpr placement int_placements[] = {
    {1, 2, 3},       {200, 2, 3},     {1, 201, 3},   {1, 2, 202},     {200, 201, 3},  {200, 2, 202},
    {1, 201, 202},   {200, 201, 202}, {1, 2, 1},     {1, 2, 2},       {200, 2, 200},  {1, 201, 201},
    {200, 201, 201}, {200, 201, 200}, {4, 4, 4},     {203, 203, 203}, {4, 4, 5},      {203, 203, 204},
    {1, 201, 1},     {200, 2, 2},
};

struct int_case {
    U1 op;
    S8 x, y;
};

TEST(NativeCode, IntegerInstructionsInEveryOperandPlacement)
{
    // Values at the edges of the x86 instructions. smin / -1 overflows, and idiv raises an
    // exception for it; 64-bit shifts use only the low six bits of the count, so 64 would act as
    // 0, 65 as 1 and -1 as 63; 1 << 32 against 0 exposes a compare of the low halves only. Every x
    // of a divi or modi case is nonzero, because x is also the divisor where x and y are one
    // register, and a division by zero would end the program early.
    const int_case cases[] = {
        {OP_addi, smax, 1},  {OP_subi, smin, 1},  {OP_subi, 3, 10},   {OP_muli, S8(1) << 62, 4}, {OP_muli, -3, 7},
        {OP_divi, -7, 2},    {OP_divi, smin, -1}, {OP_divi, 7, -1},   {OP_modi, -7, 2},          {OP_modi, smin, -1},
        {OP_modi, 7, -2},    {OP_smuli, 1, 63},   {OP_smuli, 3, 64},  {OP_smuli, 3, -1},         {OP_smuli, 3, 65},
        {OP_smuli, 5, 0},    {OP_sdivi, -8, 1},   {OP_sdivi, -5, 64}, {OP_sdivi, 5, 64},         {OP_sdivi, -1, smin},
        {OP_sdivi, smin, 63}, {OP_andi, 5, -3},   {OP_andi, 0, 5},    {OP_andi, 5, 0},           {OP_ori, 0, 0},
        {OP_ori, 0, smin},   {OP_bandi, 6, 3},    {OP_bori, 4, 3},    {OP_bxori, -1, smax},      {OP_eqi, S8(1) << 32, 0},
        {OP_neqi, 1, 1},     {OP_gri, -1, 0},     {OP_gri, 0, -1},    {OP_lsi, -1, 0},           {OP_lsi, smin, smax},
        {OP_greqi, 5, 5},    {OP_greqi, -5, 5},   {OP_lseqi, 5, 5},   {OP_lseqi, 0, -1},         {OP_noti, 0, 0},
        {OP_noti, smin, 0},  {OP_movi, -9, 0},
    };
    object_builder b;
    hot_block(b);
    for (const placement &p : int_placements) {
        for (const int_case &c : cases) {
            set_int(b, p.x, c.x);
            // With x and y in one register the case runs as x op x, and c.y is not used.
            if (p.y != p.x) set_int(b, p.y, c.y);
            // 99 marks a result that was never written. It must not go into a z that doubles as an
            // operand, as it would replace the input.
            if (p.z != p.x && p.z != p.y) set_int(b, p.z, 99);
            // These two take one source and the destination, so y has no part in them.
            if (c.op == OP_noti || c.op == OP_movi) {
                b.op(c.op, {p.x, p.z});
            } else {
                b.op(c.op, {p.x, p.y, p.z});
            }
            print_int(b, p.z);
            // Where z is another register, x must still hold its input; a template that used the
            // host register of x as scratch shows up here.
            print_int(b, p.x);
        }
    }
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b);
    EXPECT_EQ(r.status, 0) << r.out;
}

struct double_case {
    U1 op;
    F8 x, y;
};

TEST(NativeCode, DoubleInstructionsInEveryOperandPlacement)
{
    const F8 inf = std::numeric_limits<F8>::infinity(), nan = std::numeric_limits<F8>::quiet_NaN();
    // The NaN cases matter because ucomisd reports an unordered pair with the zero, parity and
    // carry flags all set: a template that looks at the zero flag alone would call NaN equal to
    // NaN. The zeros check the sign: -0.0 + -0.0 stays -0.0, 0.0 - 0.0 is 0.0, and eqd must find
    // the two equal although their bits differ.
    const double_case cases[] = {
        {OP_addd, 1.5, 2.25}, {OP_subd, 1.0, 3.0},  {OP_muld, -1.5, 4.0}, {OP_divd, 1.0, 8.0},  {OP_divd, 1.0, 0.0},
        {OP_divd, 0.0, 0.0},  {OP_subd, 0.0, 0.0},  {OP_addd, -0.0, -0.0}, {OP_eqd, 0.0, -0.0}, {OP_eqd, nan, nan},
        {OP_eqd, 2.0, 2.0},   {OP_neqd, nan, 1.0},  {OP_neqd, 2.0, 2.0},  {OP_grd, nan, 1.0},   {OP_grd, 2.0, 1.0},
        {OP_lsd, nan, 1.0},   {OP_lsd, -inf, 1.0},  {OP_greqd, 2.0, 2.0}, {OP_greqd, 1.0, nan}, {OP_lseqd, 1.0, nan},
        {OP_lseqd, 1.0, 2.0}, {OP_lsd, 2.0, 1.0},   {OP_movd, -0.0, 0},
    };
    object_builder b;
    S8 result = b.var(QUADWORD, {0});
    std::vector<S8> values;
    for (const double_case &c : cases) {
        // The operands of case i lie at values[2 * i] and values[2 * i + 1].
        values.push_back(b.var_doubles({c.x}));
        values.push_back(b.var_doubles({c.y}));
    }
    hot_block(b);
    // r10 and r11 hold the address and the offset 0 for the pulld below. No placement uses 10, 11
    // or 12, so they stay intact through the loop.
    set_int(b, 10, result);
    set_int(b, 11, 0);
    for (const placement &p : int_placements) {
        for (size_t i = 0; i < std::size(cases); i++) {
            const double_case &c = cases[i];
            // Relies on the double compares having consecutive opcodes from OP_eqd to OP_lseqd.
            bool compare = c.op >= OP_eqd && c.op <= OP_lseqd;
            b.op(OP_loadd, {values[2 * i], 0, p.x});
            if (p.y != p.x) b.op(OP_loadd, {values[2 * i + 1], 0, p.y});
            if (compare) {
                // A compare writes an integer register, and integer and double registers are
                // separate files, so z can be preset even when its number is that of x or y.
                set_int(b, p.z, 99);
                b.op(c.op, {p.x, p.y, p.z});
                print_int(b, p.z);
            } else {
                if (c.op == OP_movd) {
                    b.op(c.op, {p.x, p.z});
                } else {
                    b.op(c.op, {p.x, p.y, p.z});
                }
                // The result goes through memory into an integer register, so its exact bits are
                // printed, including the sign of a zero or a NaN.
                b.op(OP_pulld, {p.z, 10, 11});
                b.op(OP_loada, {result, 0, 12});
                print_int(b, 12);
            }
        }
    }
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b);
    EXPECT_EQ(r.status, 0) << r.out;
    // Equal runs could both have lost the sign of zero; this requires the bits of -0.0, which
    // print as smin, to appear in the output.
    EXPECT_NE(r.out.find(std::to_string(bits_of(-0.0))), std::string::npos);
}

// Loads and stores of every width, zero-extended, at both ends of data memory,
// with the address and the value in host registers and in memory.
TEST(NativeCode, MemoryAccessWidthsAndPlacements)
{
    object_builder b;
    S8 bytes = b.var(BYTE, {0x80, 0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0x55});
    S8 doubles = b.var_doubles({-2.5, 0});
    hot_block(b);
    const U1 op_pairs[][2] = {{OP_pushb, OP_pullb}, {OP_pushw, OP_pullw}, {OP_pushdw, OP_pulldw}, {OP_pushqw, OP_pullqw}};
    for (const placement &p : int_placements) {
        // Address, offset and value need a register each, which leaves the eight placements
        // without a repeated register.
        if (p.x == p.y || p.x == p.z || p.y == p.z) continue;
        for (const auto &pair : op_pairs) {
            set_int(b, p.x, bytes);
            set_int(b, p.y, 1);
            b.op(pair[0], {p.x, p.y, p.z});
            print_int(b, p.z);
            set_int(b, p.y, 2);
            // Doubling the loaded value gives the store something new to write, and bits beyond
            // its width: pushb loads 0xFF, the sum is 0x1FE, and pullb may store only 0xFE.
            b.op(OP_addi, {p.z, p.z, p.z});
            b.op(pair[1], {p.z, p.x, p.y});
            // Reads back all eight bytes from offset 2, the last of the ten included, so a store
            // that is too wide or too narrow shows in the neighbouring bytes.
            b.op(OP_pushqw, {p.x, p.y, p.z});
            print_int(b, p.z);
        }
        set_int(b, p.x, doubles);
        set_int(b, p.y, 0);
        b.op(OP_pushd, {p.x, p.y, p.z});
        set_int(b, p.y, 8);
        b.op(OP_pulld, {p.z, p.x, p.y});
        // Here z names the integer register of that number; it gets the bits that pulld has just
        // stored from the double register.
        b.op(OP_loada, {doubles, 8, p.z});
        print_int(b, p.z);
        b.op(OP_loadd, {doubles, 0, p.z});
        b.op(OP_stpushd, {p.z});
        // Pushed as a double and popped as an integer, the value must keep its bits. This
        // overwrites the address in x, which is set anew before its next use.
        b.op(OP_stpopi, {p.x});
        print_int(b, p.x);
    }
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b);
    EXPECT_EQ(r.status, 0) << r.out;
}

// Every host register of the integer slots as the value, the base and the
// offset of a store and a load, of a byte and of a quad word (a byte of rbp,
// rsi, rdi needs a prefix, rbp and r12 as a base their own encodings). The
// nine registers take turns in the three roles, so that they weigh the same
// and get the slots in the order of their numbers.
TEST(NativeCode, EveryIntegerSlotAsValueBaseAndOffset)
{
    object_builder b;
    S8 cells = b.var(QUADWORD, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    constexpr int slots = sizeof hot_int;
    for (int k = 0; k < slots; k++) {
        U1 value = hot_int[k], base = hot_int[(k + 1) % slots], offset = hot_int[(k + 2) % slots];
        set_int(b, base, cells);
        set_int(b, offset, 8 * k);
        set_int(b, value, 0x1234567890 + 0x101 * k);
        b.op(OP_pullqw, {value, base, offset});
        b.op(OP_pullb, {value, base, offset});
        b.op(OP_pushb, {base, offset, value});
        print_int(b, value);
        b.op(OP_pushqw, {base, offset, value});
        print_int(b, value);
    }
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::to_string(0x1234567890 + 0x101 * (slots - 1))), std::string::npos) << r.out;
}

// A load followed by a jmpi on the loaded value is one load, test and branch:
// every width, a zero and a non-zero value (the high bytes of the word
// beyond the width are set), the value read afterwards or not, the address
// at the last byte of data memory its width reaches, then (faulting) one past it.
TEST(NativeCode, LoadsTakeInTheJmpiOnTheirValue)
{
    const U1 loads[] = {OP_pushb, OP_pushw, OP_pushdw, OP_pushqw};
    const S8 widths[] = {1, 2, 4, 8};
    const std::vector<std::string> small_memory{"-q", "-C", "1", "-S", "100"};
    for (int faulting = -1; faulting < 4; faulting++) {
        for (U1 z : {U1{3}, U1{202}}) {
            for (bool read_after : {false, true}) {
                object_builder b;
                S8 words = b.var(BYTE, {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87});
                S8 end = words + 16 + 100;  // data memory: the variable, then 100 bytes of stack
                hot_block(b);
                // load width k at the address in r1 + r200, then print 10 k unless the branch is taken
                auto load_and_branch = [&](size_t k) {
                    b.op(loads[k], {1, 200, z});
                    S8 branch = b.op(OP_jmpi, {z, 0});
                    set_int(b, 4, 10 * static_cast<S8>(k));
                    print_int(b, 4);
                    b.patch(branch, 1, b.here());
                    if (read_after) print_int(b, z);
                    set_int(b, z, 5);
                    print_int(b, z);
                };
                for (size_t k = 0; k < std::size(loads); k++) {
                    for (S8 at : {words, words + 8 - widths[k], end - widths[k]}) {
                        set_int(b, 1, at);
                        set_int(b, 200, 0);
                        load_and_branch(k);
                    }
                }
                if (faulting >= 0) {
                    set_int(b, 1, end);
                    set_int(b, 200, 1 - widths[faulting]);
                    load_and_branch(static_cast<size_t>(faulting));
                }
                exit_with(b, 0);
                std::string what = "faulting " + std::to_string(faulting) + ", z " + std::to_string(z) +
                                   (read_after ? ", read after" : "");
                run_result r = expect_same_both_ways(b, small_memory, what);
                EXPECT_EQ(r.status, faulting >= 0 ? 1 : 0) << what << "\n" << r.out;
            }
        }
    }
}

// Loops whose addresses are checked once before them (a copy without the
// checks runs when all lie in data memory) end as the interpreter does: the
// counter, a stepped offset or a stepped base as the moving address, at the
// last byte data memory holds and one past it, wrapping base + offset, steps
// and counts beyond the check's reach, a loop left early, a fault of another
// kind inside, a loop entered by a jump; in both builds. Data memory is the
// 64 bytes of cells and 100 bytes of stack; r20 accumulates what the loop
// loads and is printed with the counter and the cells' sum afterwards.
TEST(NativeCode, LoopsCheckedBeforeTheyRunEndAsTheInterpreter)
{
    struct loop_case {
        const char *what;
        S8 base, start, count;  // r1 = cells + base (wrapping), the counter r2 from start to r3 = count
        S8 offset, step;        // r5 and r6
        int form;               // 0 counter offset, 1 stepped offset, 2 stepped base, 3 two accesses, 4 left early,
                                // 5 divi inside, 6 entered by a jump (no copy), 7 a second access whose offset is
                                // loaded (checked in the copy), 8 only an access stepped by a loaded value (no copy),
                                // 9 a fill of r7 = 7 (the bytes stored at once), 10 a fill of r200 = 0x1234,
                                // 11 smuli and 12 sdivi of a loaded value by the count r6, 13 smuli alone,
                                // 14 jumps ahead in the loop and out of it, 15 a jump back in the loop (no copy),
                                // 16 a pushdw at r1 + (byte & r5) << r6, 17 a pushb at r1 + (byte & r5),
                                // 18 the same with a jump over the mask to the pushb (which keeps its check),
                                // 19 two accesses stepped alike, the second at r8 = cells + r5, with the
                                // loop's registers in host registers (no hot block),
                                // 20 a call of a subroutine that steps the offset r9 by r6, 21 one whose own
                                // access at r8 + r5 keeps its check, 22 one that moves the counter (no copy),
                                // 23 one with a jump (no copy)
        int depth = 0;          // calls made before the loop (the return stack holds 256)
    };
    constexpr S8 end = 164;     // data memory: cells at 0, then the stack
    const loop_case cases[] = {
        {"counter to the last byte", 0, 0, end, 0, 0, 0},
        {"counter one past the last byte", 0, 0, end + 1, 0, 0, 0},
        {"counter from the middle", 100, 10, 60, 0, 0, 0},
        {"counter base wrapping into memory", -8, 8, 40, 0, 0, 0},
        {"counter base wrapping out of memory", -4, 0, 40, 0, 0, 0},
        {"counter at its limit: one turn", 0, 9, 9, 0, 0, 0},
        {"counter from far below its limit", smin, smin, 4, 0, 0, 4},
        {"counter over nearly all integers (the last address wraps)", smin + 3, smin, smax, 0, 0, 0},
        {"stepped offset to the last quad word", 0, 0, 20, end - 8 - 19 * 8, 8, 1},
        {"stepped offset one past", 0, 0, 20, end - 7 - 19 * 8, 8, 1},
        {"stepped offset wrapping", 0, 0, 3, -16, 8, 1},
        {"negative step", 0, 0, 3, 40, -8, 1},
        {"step beyond the check's reach (its product with the count wraps)", 0, 0, 5, 0, S8{1} << 62, 1},
        {"stepped base to the last double word", 0, 0, 20, end - 4 - 19 * 8, 8, 2},
        {"stepped base one past", 0, 0, 20, end - 3 - 19 * 8, 8, 2},
        {"two accesses", 0, 0, 8, 8, 8, 3},
        {"two accesses, the second one past", 0, 0, 8, end - 1 - 7 * 8, 8, 3},
        {"two accesses in host registers", 0, 0, 8, 8, 8, 19},
        {"two accesses in host registers, the second to the last word", 0, 0, 8, end - 2 - 7 * 8, 8, 19},
        {"two accesses in host registers, the second one past", 0, 0, 8, end - 1 - 7 * 8, 8, 19},
        {"two accesses in host registers, the second wrapping", 0, 0, 8, -8, 8, 19},
        {"two accesses in host registers, the first one past", end - 7 - 7 * 8, 0, 8, 0, 8, 19},
        {"a subroutine steps the offset to the last byte", 0, 0, end, 0, 1, 20},
        {"a subroutine steps the offset one past", 0, 0, end + 1, 0, 1, 20},
        {"a subroutine's own access", 0, 0, 20, 3, 0, 21},
        {"a subroutine's own access past the end", 0, 0, 20, end, 0, 21},
        {"a subroutine moves the counter", 0, 0, end + 1, 0, 0, 22},
        {"a subroutine with a jump", 0, 0, end + 1, 0, 0, 23},
        {"a call with the return stack's last room", 0, 0, 20, 0, 1, 20, 255},
        {"a call on a full return stack", 0, 0, 20, 0, 1, 20, 256},
        {"left early", 0, 0, 50, 0, 0, 4},
        {"left early, the count reaching past the end", 0, 0, 200, 0, 0, 4},
        {"divi by zero inside", 0, 0, 20, 0, 0, 5},
        {"entered by a jump", 0, 0, end + 1, 0, 0, 6},
        {"the loaded value as the offset", 0, 0, 5, 0, 0, 7},
        {"the loaded value as the offset, past the end", 0, 0, 5, end - 1 - 3, 0, 7},
        {"stepped by a loaded value", 0, 0, 9, 0, 0, 8},
        {"fill to the last byte", 0, 0, end, 0, 0, 9},
        {"fill one past the last byte", 0, 0, end + 1, 0, 0, 9},
        {"fill from the middle", 100, 10, 60, 0, 0, 10},
        {"fill at its limit: one turn", 0, 9, 9, 0, 0, 9},
        {"fill with the counter wrapping: one turn", smin + 7, smax - 1, smin + 1, 0, 0, 10},
        {"smuli by 63", 0, 0, 20, 0, 63, 11},
        {"smuli by 64", 0, 0, 20, 0, 64, 11},
        {"smuli by -1", 0, 0, 20, 0, -1, 11},
        {"sdivi by 3", 0, 0, 20, 0, 3, 12},
        {"sdivi by 64", 0, 0, 20, 0, 64, 12},
        {"sdivi by the most negative count", 0, 0, 20, 0, smin, 12},
        {"smuli alone by 5", 0, 0, 20, 0, 5, 13},
        {"smuli alone by 70", 0, 0, 20, 0, 70, 13},
        {"jumps ahead to the last byte", 0, 0, end, 40, 0, 14},
        {"jumps ahead one past the last byte", 0, 0, end + 1, 1000, 0, 14},
        {"jumps ahead, left early", 0, 0, end + 1, 5, 0, 14},
        {"a jump back", 0, 0, 6, 0, 0, 15},
        {"masked and shifted index", 0, 0, 20, 15, 2, 16},
        {"masked and shifted index to the last double word", end - 4 - 60, 0, 20, 15, 2, 16},
        {"masked and shifted index one past", end - 3 - 60, 0, 20, 15, 2, 16},
        {"negative mask", end - 8, 0, 20, -1, 2, 16},
        {"masked and shifted by 62, wrapping", 0, 0, 20, 15, 62, 16},
        {"masked and shifted by 64", 0, 0, 20, 15, 64, 16},
        {"masked index to the last byte", end - 1 - 15, 0, 20, 15, 0, 17},
        {"masked index one past", end - 15, 0, 20, 15, 0, 17},
        {"masked index, a jump over the mask", 0, 0, 20, 15, 0, 18},
    };
    const std::vector<std::string> small_memory{"-q", "-C", "1", "-S", "100"};
    for (const loop_case &c : cases) {
        object_builder b;
        S8 cells = b.var(BYTE, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48,
                                49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64});
        S8 subroutine = 0;
        if (c.form >= 20) {
            S8 over = b.op(OP_jmp, {0});
            subroutine = b.here();
            if (c.form == 20) b.op(OP_addi, {9, 6, 9});
            if (c.form == 21) {
                b.op(OP_pushb, {8, 5, 12});
                b.op(OP_addi, {20, 12, 20});
            }
            if (c.form == 22) b.op(OP_addi, {2, 10, 2});
            if (c.form == 23) {
                S8 hop = b.op(OP_jmp, {0});
                b.patch(hop, 0, b.here());
            }
            b.op(OP_rts);
            b.patch(over, 0, b.here());
        }
        if (c.form != 19) hot_block(b);
        set_int(b, 1, static_cast<S8>(static_cast<U8>(cells) + static_cast<U8>(c.base)));
        set_int(b, 2, c.start);
        set_int(b, 3, c.count);
        set_int(b, 5, c.offset);
        set_int(b, 6, c.step);
        set_int(b, 7, 7);
        set_int(b, 8, cells);
        set_int(b, 9, 0);
        set_int(b, 10, 1);
        set_int(b, 11, 4);
        set_int(b, 20, 0);
        for (int k = 0; k < c.depth; k++) b.patch(b.op(OP_jsr, {0}), 0, b.here());
        S8 jump_in = c.form == 6 ? b.op(OP_jmp, {0}) : 0;
        S8 head = b.here();
        S8 leave = 0;
        switch (c.form) {
        case 0:
        case 6:
            b.op(OP_pushb, {1, 2, 4});
            b.op(OP_addi, {20, 4, 20});
            b.op(OP_pullb, {7, 1, 2});
            break;
        case 1:
            b.op(OP_pushqw, {1, 5, 4});
            b.op(OP_addi, {20, 4, 20});
            b.op(OP_pullqw, {2, 5, 1});
            b.op(OP_addi, {5, 6, 5});
            break;
        case 2:
            b.op(OP_pushdw, {5, 1, 4});
            b.op(OP_bxori, {20, 4, 20});
            b.op(OP_addi, {6, 5, 5});
            break;
        case 19:
            set_int(b, 8, cells + c.offset);
            head = b.here();
            b.op(OP_pushqw, {1, 9, 4});
            b.op(OP_pushw, {8, 9, 12});
            b.op(OP_muli, {4, 12, 4});
            b.op(OP_addi, {20, 4, 20});
            b.op(OP_addi, {9, 6, 9});
            break;
        case 20:
        case 21:
        case 22:
        case 23:
            b.op(OP_pushb, {1, c.form == 20 ? S8{9} : S8{2}, 4});
            b.op(OP_jsr, {subroutine});
            b.op(OP_addi, {20, 4, 20});
            break;
        case 3:
            b.op(OP_pushqw, {1, 9, 4});
            b.op(OP_pushw, {8, 5, 12});
            b.op(OP_muli, {4, 12, 4});
            b.op(OP_addi, {20, 4, 20});
            b.op(OP_addi, {9, 6, 9});
            b.op(OP_addi, {5, 6, 5});
            break;
        case 4:
            b.op(OP_pushb, {1, 2, 4});
            b.op(OP_addi, {20, 4, 20});
            b.op(OP_greqi, {20, 3, 12});
            leave = b.op(OP_jmpi, {12, 0});
            break;
        case 5:
            b.op(OP_pullb, {2, 1, 2});
            b.op(OP_subi, {11, 10, 11});
            b.op(OP_divi, {3, 11, 12});
            b.op(OP_addi, {20, 12, 20});
            break;
        case 7:
            b.op(OP_pushb, {1, 2, 9});
            b.op(OP_addi, {9, 5, 9});
            b.op(OP_pushb, {1, 9, 4});
            b.op(OP_addi, {20, 4, 20});
            break;
        case 8:
            b.op(OP_pushb, {1, 9, 4});
            b.op(OP_addi, {9, 4, 9});
            b.op(OP_addi, {20, 4, 20});
            break;
        case 11:
            b.op(OP_pushb, {1, 2, 4});
            b.op(OP_smuli, {4, 6, 4});
            b.op(OP_bxori, {20, 4, 20});
            break;
        case 12:
            b.op(OP_pushb, {1, 2, 4});
            b.op(OP_subi, {4, 11, 4});
            b.op(OP_sdivi, {4, 6, 4});
            b.op(OP_addi, {20, 4, 20});
            break;
        case 13:
            b.op(OP_smuli, {10, 6, 4});
            b.op(OP_addi, {20, 4, 20});
            break;
        case 14: {
            // odd bytes subtracted, even ones added, stepped offset r9 moved on even bytes only; out once r20 > r5
            b.op(OP_pushb, {1, 2, 4});
            b.op(OP_bandi, {4, 10, 12});
            S8 odd = b.op(OP_jmpi, {12, 0});
            b.op(OP_addi, {20, 4, 20});
            b.op(OP_pushb, {8, 9, 12});
            b.op(OP_addi, {9, 10, 9});
            S8 over = b.op(OP_jmp, {0});
            b.patch(odd, 1, b.here());
            b.op(OP_subi, {20, 4, 20});
            b.patch(over, 0, b.here());
            b.op(OP_gri, {20, 5, 12});
            leave = b.op(OP_jmpi, {12, 0});
            break;
        }
        case 15: {
            b.op(OP_pushb, {1, 2, 4});
            S8 again = b.here();
            b.op(OP_addi, {20, 4, 20});
            b.op(OP_subi, {4, 10, 4});
            b.op(OP_jmpi, {4, again});
            break;
        }
        case 16:
            b.op(OP_pushb, {8, 2, 4});
            b.op(OP_bandi, {4, 5, 9});
            b.op(OP_smuli, {9, 6, 9});
            b.op(OP_pushdw, {1, 9, 12});
            b.op(OP_addi, {20, 12, 20});
            break;
        case 17:
        case 18: {
            set_int(b, 9, 1000);
            head = b.here();
            b.op(OP_pushb, {8, 2, 4});
            S8 hop = c.form == 18 ? b.op(OP_jmpi, {10, 0}) : 0;  // r10 = 1: the mask is never reached
            b.op(OP_bandi, {5, 4, 9});
            if (hop != 0) b.patch(hop, 1, b.here());
            b.op(OP_pullb, {2, 9, 1});
            b.op(OP_addi, {20, 4, 20});
            break;
        }
        case 9:
        case 10:
            set_int(b, 200, 0x1234);
            head = b.here();
            b.op(OP_pullb, {static_cast<S8>(c.form == 9 ? 7 : 200), 1, 2});
            break;
        }
        b.op(OP_inclsijmpi, {2, 3, head});
        if (jump_in != 0) b.patch(jump_in, 0, head);
        if (leave != 0) b.patch(leave, 1, b.here());
        print_int(b, 20);
        print_int(b, 2);
        // the sum of the cells' quad words
        set_int(b, 13, 0);
        set_int(b, 21, 0);
        set_int(b, 22, 8);
        S8 sum = b.here();
        b.op(OP_pushqw, {8, 13, 4});
        b.op(OP_addi, {21, 4, 21});
        b.op(OP_addi, {13, 22, 13});
        b.op(OP_inclsijmpi, {23, 22, sum});
        print_int(b, 21);
        exit_with(b, 0);
        expect_same_both_ways(b, small_memory, c.what);
        for (const char *vm : {"w5vm", "w5vm-bounds"}) {
            std::vector<std::string> native = small_memory;
            native.push_back("-J");
            run_result interpreted = run_vm_named(vm, b.bytes(), small_memory);
            run_result compiled = run_vm_named(vm, b.bytes(), native);
            EXPECT_EQ(compiled.out, interpreted.out) << vm << ": " << c.what;
            EXPECT_EQ(compiled.err, interpreted.err) << vm << ": " << c.what;
            EXPECT_EQ(compiled.status, interpreted.status) << vm << ": " << c.what;
            if (c.depth == 256) {
                EXPECT_NE(compiled.out.find("jumpstack full"), std::string::npos) << compiled.out;
            }
        }
#ifdef W5VM_HAVE_JIT
        std::vector<std::string> dumped = small_memory;
        dumped.push_back("-Jdump");
        std::string dump = run_vm(b, dumped).err;
        int copies = 0;
        for (size_t at = dump.find("runs without address checks"); at != std::string::npos;
             at = dump.find("runs without address checks", at + 1))
            copies++;
        bool copied = c.form != 6 && c.form != 8 && c.form != 15 && c.form != 22 && c.form != 23;
        EXPECT_EQ(copies, copied ? 2 : 1) << c.what;  // the cells' sum is such a loop too
        // The copy's accesses of a register it leaves alone plus one in a host
        // register read through rcx and rdx, set to the data addresses of the first two.
        if (c.form == 19) {
            EXPECT_NE(dump.find("ptr [rcx+"), std::string::npos) << dump;
            EXPECT_NE(dump.find("ptr [rdx+"), std::string::npos) << dump;
        }
#endif
    }
}

// The checks of an address checked before on the way (the same registers,
// at most as wide, neither written since, no jump target between) are left
// out; everything else between brings them back. In every case the second
// access of r1 + r2 reaches one past the end, where it must fault, unless it
// is the same access again: past the end of data memory and, for the bounds
// build, past the end of the one variable (in the stack, which no variable holds).
TEST(NativeCode, ChecksOfAnAddressCheckedBeforeAreLeftOutOnlyWhileTheyHold)
{
    struct shared_case {
        const char *what;
        void (*between)(object_builder &b);  // after a pushb of r1 + r2 (r2 = 0), before the second access
        U1 second;                           // the second access of r1 + r2
        bool faults;
        bool again = false;                  // a jump goes back to the second access once, with r2 + 1
    };
    const shared_case cases[] = {
        {"the same address again", [](object_builder &) {}, OP_pullb, false},
        {"the same address after other work", [](object_builder &b) { b.op(OP_addi, {3, 3, 4}); }, OP_pushb, false},
        {"a wider access", [](object_builder &) {}, OP_pushw, true},
        {"the offset written", [](object_builder &b) { b.op(OP_addi, {2, 10, 2}); }, OP_pushb, true},
        {"the base written", [](object_builder &b) { b.op(OP_addi, {1, 10, 1}); }, OP_pullb, true},
        {"the offset loaded", [](object_builder &b) { b.op(OP_pushb, {5, 0, 2}); }, OP_pushb, true},
        {"the offset popped", [](object_builder &b) { b.op(OP_stpushi, {10}); b.op(OP_stpopi, {2}); }, OP_pushb, true},
        {"the offset set by a service", [](object_builder &b) { b.op(OP_intr0, {12, 2, 0, 0}); }, OP_pushb, true},
        {"the offset set by a subroutine", [](object_builder &b) {
             S8 call = b.op(OP_jsr, {0});
             S8 over = b.op(OP_jmp, {0});
             b.patch(call, 0, b.here());
             b.op(OP_addi, {2, 10, 2});
             b.op(OP_rts);
             b.patch(over, 0, b.here());
         }, OP_pushb, true},
        {"a jump target, reached again with the offset written", [](object_builder &) {}, OP_pushb, true, true},
    };
    const std::vector<std::string> small_memory{"-q", "-C", "1", "-S", "100", "-args", "x"};
    const std::vector<std::string> native{"-q", "-C", "1", "-S", "100", "-J", "-args", "x"};
    for (const shared_case &c : cases) {
        for (bool stack_end : {false, true}) {
            object_builder b;
            S8 cells = b.var(BYTE, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
            S8 last = stack_end ? cells + 16 + 100 - 1 : cells + 15;
            hot_block(b);
            set_int(b, 1, last);
            set_int(b, 2, 0);
            set_int(b, 3, 3);
            set_int(b, 5, cells);
            set_int(b, 10, 1);
            set_int(b, 11, 1);
            b.op(OP_pushb, {1, 2, 3});
            c.between(b);
            S8 second = c.second == OP_pullb ? b.op(OP_pullb, {3, 1, 2}) : b.op(c.second, {1, 2, 3});
            if (c.again) {
                b.op(OP_addi, {2, 10, 2});
                b.op(OP_movi, {11, 12});
                b.op(OP_movi, {0, 11});
                b.op(OP_jmpi, {12, second});
            }
            print_int(b, 3);
            exit_with(b, 0);
            std::string what = std::string(c.what) + (stack_end ? " at the end of the stack" : " at the end of the variable");
            for (const char *vm : {"w5vm", "w5vm-bounds"}) {
                run_result interpreted = run_vm_named(vm, b.bytes(), small_memory);
                run_result compiled = run_vm_named(vm, b.bytes(), native);
                EXPECT_EQ(compiled.out, interpreted.out) << vm << ": " << what;
                EXPECT_EQ(compiled.err, interpreted.err) << vm << ": " << what;
                EXPECT_EQ(compiled.status, interpreted.status) << vm << ": " << what;
            }
            run_result r = run_vm_named("w5vm", b.bytes(), small_memory);
            EXPECT_EQ(r.status, c.faults && stack_end ? 1 : 0) << what << "\n" << r.out;
        }
    }
}

// The data stack is big-endian: bytes pushed one by one pop as one integer, and back.
TEST(NativeCode, StackByteOrderAndExtension)
{
    object_builder b;
    hot_block(b);
    for (U1 r : {U1(1), U1(200)}) {
        // Eight different bytes, so that any change of their order changes the popped integer.
        for (S8 byte : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8}) {
            set_int(b, r, byte);
            b.op(OP_stpushb, {r});
        }
        b.op(OP_stpopi, {r});
        print_int(b, r);
        // The value is 0x800000000000007F. Its end bytes differ, which shows the order of the
        // pops, and 0x80 has its top bit set, so a sign-extending stpopb would print -128 instead
        // of 128.
        set_int(b, r, smin + 0x7F);
        b.op(OP_stpushi, {r});
        for (int i = 0; i < 8; i++) {
            b.op(OP_stpopb, {r});
            print_int(b, r);
        }
    }
    exit_with(b, 0);
    EXPECT_EQ(expect_same_both_ways(b).status, 0);
}

// The compiled code leaves out the room check of a push after a pop and of a
// pop after a push, and takes the value of a pop straight from the register
// pushed just before. Faults still come at the instruction where the stack
// runs out (also after a jump target and a way back), the pushed bytes stay
// in the stack's memory, and a write of the register or of the stack's bytes
// between push and pop is seen. Stack slice 0 is bytes 0 to 99 here.
TEST(NativeCode, StackChecksAndValuesKnownFromTheOpsBefore)
{
    struct stack_case {
        const char *what;
        void (*build)(object_builder &b);
    };
    const stack_case cases[] = {
        {"a push after a pop, then one push too many", [](object_builder &b) {
             for (int i = 0; i < 12; i++) b.op(OP_stpushi, {200});
             b.op(OP_stpopi, {1});
             b.op(OP_stpushi, {1});
             b.op(OP_stpushi, {1});
         }},
        {"bytes pushed into the room of a pop", [](object_builder &b) {
             for (int i = 0; i < 12; i++) b.op(OP_stpushi, {1});
             b.op(OP_stpopd, {200});
             for (int i = 0; i < 12; i++) b.op(OP_stpushb, {1});
         }},
        {"a pop after a push, then one pop too many", [](object_builder &b) {
             b.op(OP_stpushd, {1});
             b.op(OP_stpopi, {200});
             b.op(OP_stpopi, {200});
         }},
        {"bytes popped from a quadword, then one too many", [](object_builder &b) {
             set_int(b, 1, 0x0102030405060708);
             b.op(OP_stpushi, {1});
             for (int i = 0; i < 9; i++) {
                 b.op(OP_stpopb, {200});
                 print_int(b, 200);
             }
         }},
        {"a loop back to a push after a pop", [](object_builder &b) {
             set_int(b, 201, 20);
             b.op(OP_stpushi, {1});
             b.op(OP_stpopi, {2});
             S8 loop = b.op(OP_stpushi, {200});
             b.op(OP_inclsijmpi, {5, 201, loop});
         }},
        {"a jump from a fuller stack to a push after a pop", [](object_builder &b) {
             for (int i = 0; i < 11; i++) b.op(OP_stpushi, {1});
             S8 fuller = b.op(OP_jmp, {0});
             b.op(OP_stpopi, {2});
             S8 push = b.op(OP_stpushi, {1});
             b.op(OP_stpushi, {1});
             exit_with(b, 3);
             b.patch(fuller, 0, b.here());
             b.op(OP_stpushi, {1});
             b.op(OP_jmp, {push});
         }},
        {"a computed jump from a fuller stack to a push after a pop", [](object_builder &b) {
             S8 label = b.op(OP_loadl, {0, 4});
             for (int i = 0; i < 11; i++) b.op(OP_stpushi, {1});
             S8 fuller = b.op(OP_jmp, {0});
             b.op(OP_stpopi, {2});
             b.patch(label, 0, b.op(OP_stpushi, {1}));
             b.op(OP_stpushi, {1});
             exit_with(b, 3);
             b.patch(fuller, 0, b.here());
             b.op(OP_stpushi, {1});
             b.op(OP_jmpa, {4});
         }},
        {"a subroutine that loops back to its start, called after a pop", [](object_builder &b) {
             set_int(b, 8, 3);
             for (int i = 0; i < 12; i++) b.op(OP_stpushi, {1});
             b.op(OP_stpopi, {2});
             S8 call = b.op(OP_jsr, {0});
             exit_with(b, 3);
             S8 start = b.op(OP_stpushi, {200});
             b.op(OP_decgrijmpi, {8, 99, start});
             b.op(OP_rts);
             b.patch(call, 0, start);
         }},
        {"a push where a branch over a push meets the way through it, in a subroutine taken in", [](object_builder &b) {
             for (int i = 0; i < 12; i++) b.op(OP_stpushi, {1});
             for (U1 taken : {U1{200}, U1{99}}) {
                 S8 call = b.op(OP_jsr, {0});
                 S8 over = b.op(OP_jmp, {0});
                 b.patch(call, 0, b.op(OP_stpopi, {2}));
                 S8 branch = b.op(OP_jmpi, {taken, 0});
                 b.op(OP_stpushi, {1});
                 b.op(OP_stpopi, {3});
                 b.op(OP_stpushi, {1});
                 b.patch(branch, 1, b.here());
                 b.op(OP_stpushi, {2});
                 b.op(OP_rts);
                 b.patch(over, 0, b.here());
             }
             b.op(OP_stpushi, {1});
         }},
        {"the register written between push and pop", [](object_builder &b) {
             set_int(b, 200, 5);
             b.op(OP_stpushi, {200});
             b.op(OP_addi, {200, 200, 200});
             b.op(OP_stpopi, {1});
             print_int(b, 1);
             print_int(b, 200);
         }},
        {"the stack's bytes written between push and pop", [](object_builder &b) {
             set_int(b, 200, 5);
             set_int(b, 4, 91);
             set_int(b, 5, 77);
             b.op(OP_stpushi, {200});
             b.op(OP_pullqw, {5, 4, 99});
             b.op(OP_stpopi, {200});
             print_int(b, 200);
         }},
        {"doubles through integers and back, bit for bit", [](object_builder &b) {
             for (F8 d : {-0.0, std::numeric_limits<F8>::quiet_NaN(), -std::numeric_limits<F8>::infinity(), 5e-324}) {
                 set_int(b, 1, bits_of(d));
                 b.op(OP_stpushi, {1});
                 b.op(OP_stpopd, {200});
                 b.op(OP_stpushd, {200});
                 b.op(OP_stpopd, {201});
                 b.op(OP_stpushd, {201});
                 b.op(OP_stpopd, {3});
                 b.op(OP_stpushd, {3});
                 b.op(OP_stpopd, {3});
                 b.op(OP_stpushd, {3});
                 b.op(OP_stpopi, {2});
                 print_int(b, 2);
             }
         }},
    };
    const std::vector<std::string> small_memory{"-q", "-C", "1", "-S", "100"};
    for (const stack_case &c : cases) {
        object_builder b;
        hot_block(b);
        c.build(b);
        exit_with(b, 7);
        expect_same_both_ways(b, small_memory, c.what);
    }
    // Every placement of the pushed and the popped register: the value, and the bytes left at 91 to 98.
    object_builder b;
    hot_block(b);
    set_int(b, 10, 91);
    for (placement p : {placement{1, 2, 0}, placement{200, 201, 0}, placement{1, 201, 0}, placement{200, 2, 0},
                        placement{1, 1, 0}, placement{200, 200, 0}, placement{99, 200, 0}}) {
        if (p.x != 99) set_int(b, p.x, smin + 0x0102030405060708);
        b.op(OP_stpushi, {p.x});
        b.op(OP_stpopi, {p.y});
        print_int(b, p.y);
        b.op(OP_pushqw, {10, 99, 3});
        print_int(b, 3);
    }
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b, small_memory);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(std::to_string(smin + 0x0102030405060708) + "\n"), std::string::npos) << r.out;
}

// In the bounds build every data access calls its check in C++, which may
// leave the caller-saved host registers stale: a pop after such an access
// gets the pushed value, also from the registers not read after it.
TEST(NativeCode, PopAfterACallIntoCxxGetsThePushedValue)
{
    object_builder b;
    S8 bytes = b.var(BYTE, {1, 2, 3, 4, 5, 6, 7, 8});
    hot_block(b);
    set_int(b, 10, bytes);
    for (U1 r : hot_int) {
        set_int(b, r, 1000 + r);
        b.op(OP_stpushi, {r});
        b.op(OP_pushb, {10, 99, 11});
        b.op(OP_pushqw, {10, 99, 12});
        b.op(OP_stpopi, {13});
        print_int(b, 13);
    }
    exit_with(b, 0);
    for (const char *vm : {"w5vm", "w5vm-bounds"}) {
        run_result interpreted = run_vm_named(vm, b.bytes(), {"-q"});
        run_result native = run_vm_named(vm, b.bytes(), {"-q", "-J"});
#ifndef W5VM_HAVE_JIT
        native.err.erase(0, no_backend_warning.size());
#endif
        EXPECT_EQ(native.out, interpreted.out) << vm;
        EXPECT_EQ(native.err, interpreted.err) << vm;
        EXPECT_NE(native.out.find("1200\n"), std::string::npos) << vm << "\n" << native.out;
    }
}

// Loops and conditions on host and memory registers; a long counted loop and a subroutine chain.
TEST(NativeCode, JumpsLoopsAndSubroutines)
{
    object_builder b;
    hot_block(b);
    for (placement p : {placement{1, 2, 3}, placement{200, 201, 202}, placement{1, 201, 3}, placement{200, 2, 3}}) {
        // A negative start makes the sign count: an unsigned compare with y = 3 would see -5 as a
        // huge number and end the loop at another pass.
        set_int(b, p.x, -5);
        set_int(b, p.y, 3);
        set_int(b, p.z, 0);
        S8 loop = b.here();
        // z sums the value of x on each pass, so one pass too many or too few changes the printed
        // sum.
        b.op(OP_addi, {p.z, p.x, p.z});
        b.op(OP_inclsijmpi, {p.x, p.y, loop});
        print_int(b, p.z);
        print_int(b, p.x);
        S8 down = b.here();
        b.op(OP_addi, {p.z, p.x, p.z});
        b.op(OP_decgrijmpi, {p.x, p.y, down});
        print_int(b, p.z);
        set_int(b, p.x, 0);
        // x is 0, so the jump is not taken and y is printed.
        S8 skip = b.op(OP_jmpi, {p.x, 0});
        print_int(b, p.y);
        b.patch(skip, 1, b.here());
        // Operand 0 is filled in below with the position of the subroutine, which lies ahead.
        S8 label = b.op(OP_loadl, {0, p.y});
        b.op(OP_jsra, {p.y});
        S8 over = b.op(OP_jmp, {0});
        b.patch(label, 0, b.here());
        // Prints the subroutine's own position. Registers hold VM code positions, never native
        // addresses, so both runs must print the same number.
        print_int(b, p.y);
        b.op(OP_rts);
        b.patch(over, 0, b.here());
    }
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b);
    EXPECT_EQ(r.status, 0) << r.out;
}

// A compare fused with its jmpi leaves its truth value out only when no way
// on reads it before writing it: here it is read on one way only, after
// jumps, a loop's way back or in a service, or on no way (written on both).
TEST(NativeCode, TruthValuesOfBranchesStayWhereTheyAreRead)
{
    enum class reader { taken_after_jumps, not_taken, service, loop_back, none, after_a_loop, none_after_a_loop };
    for (reader way : {reader::taken_after_jumps, reader::not_taken, reader::service, reader::loop_back, reader::none,
                       reader::after_a_loop, reader::none_after_a_loop}) {
        for (U1 z : {U1{9}, U1{203}}) {
            object_builder b;
            hot_block(b);
            set_int(b, 1, 2);
            set_int(b, 2, 5);
            set_int(b, 4, 0);
            S8 top = b.here();
            b.op(OP_lsi, {1, 2, z});
            S8 branch = b.op(OP_jmpi, {z, 0});
            // not taken
            if (way == reader::not_taken) print_int(b, z);
            if (way == reader::loop_back) {
                set_int(b, 1, 9);
                b.op(OP_inclsijmpi, {4, 2, top});
            }
            b.op(OP_movi, {0, z});
            S8 over = b.op(OP_jmp, {0});
            // taken
            S8 taken = b.here();
            b.patch(branch, 1, taken);
            S8 hop = b.op(OP_jmp, {0});
            b.patch(hop, 0, b.here());
            if (way == reader::taken_after_jumps) print_int(b, z);
            if (way == reader::service) b.op(OP_intr0, {4, 7, z, 0});
            if (way == reader::none) set_int(b, z, 3);
            if (way == reader::after_a_loop || way == reader::none_after_a_loop) {
                // The look comes back to the loop's label, then goes on after it.
                set_int(b, 8, 0);
                S8 loop = b.here();
                b.op(OP_addi, {8, 8, 8});
                b.op(OP_inclsijmpi, {8, 2, loop});
                if (way == reader::after_a_loop) print_int(b, z);
                if (way == reader::none_after_a_loop) set_int(b, z, 3);
            }
            b.patch(over, 0, b.here());
            print_int(b, 4);
            exit_with(b, static_cast<S8>(way));
            expect_same_both_ways(b, {"-q"}, "reader " + std::to_string(static_cast<int>(way)) + ", z " + std::to_string(z));
        }
    }
}

// A call into C++ saves and restores only what the code reads: registers
// read after a service on one way only, on a loop's way back, written by the
// service (in callee-saved and caller-saved host registers), written before
// they are read, entered by a computed jump in the middle of a run of
// services, and around module calls that are machine operations or calls.
TEST(NativeCode, ServiceCallsKeepWhatTheCodeAfterThemReads)
{
    enum class shape { one_way_taken, one_way_not_taken, loop_back, service_writes, written_first, computed_jump, module };
    for (shape s : {shape::one_way_taken, shape::one_way_not_taken, shape::loop_back, shape::service_writes,
                    shape::written_first, shape::computed_jump, shape::module}) {
        object_builder b;
        S8 doubles = b.var_doubles({2.5, -0.75});
        S8 module_name = b.var_string("w5math");
        S8 sqrt_name = b.var_string("sqrtdouble"), cos_name = b.var_string("cosdouble");
        hot_block(b);
        set_int(b, 203, 7);
        b.op(OP_loadd, {doubles, 0, 205});
        switch (s) {
        case shape::one_way_taken:
        case shape::one_way_not_taken: {
            set_int(b, 1, s == shape::one_way_taken ? 1 : 0);
            b.op(OP_intr0, {7, 0, 0, 0});
            S8 branch = b.op(OP_jmpi, {1, 0});
            set_int(b, 203, 1);
            print_int(b, 203);
            S8 over = b.op(OP_jmp, {0});
            b.patch(branch, 1, b.here());
            print_int(b, 203);
            print_double(b, 205);
            b.patch(over, 0, b.here());
            break;
        }
        case shape::loop_back: {
            set_int(b, 202, 0);
            set_int(b, 204, 3);
            S8 top = b.here();
            print_int(b, 202);
            b.op(OP_addd, {205, 205, 205});
            b.op(OP_addi, {203, 202, 203});
            b.op(OP_inclsijmpi, {202, 204, top});
            print_int(b, 203);
            print_double(b, 205);
            break;
        }
        case shape::service_writes:
            set_int(b, 200, 5);
            b.op(OP_intr0, {16, 200, 0, 0});
            b.op(OP_intr0, {16, 203, 0, 0});
            b.op(OP_intr0, {15, 206, 0, 0});
            b.op(OP_intr1, {4, 207, 0, 0});
            for (U1 r : {200, 203, 206, 207}) print_int(b, r);
            break;
        case shape::written_first:
            b.op(OP_intr0, {7, 0, 0, 0});
            b.op(OP_addi, {203, 203, 204});
            b.op(OP_movi, {204, 203});
            b.op(OP_muld, {205, 205, 206});
            b.op(OP_movd, {206, 205});
            print_int(b, 203);
            print_double(b, 205);
            break;
        case shape::computed_jump: {
            // The second print is entered once by the jmpa, after 203 changed in its host register.
            set_int(b, 1, 0);
            print_int(b, 203);
            S8 entry = b.here();
            print_int(b, 203);
            S8 done = b.op(OP_jmpi, {1, 0});
            set_int(b, 1, 1);
            set_int(b, 203, 8);
            b.op(OP_loadl, {entry, 204});
            b.op(OP_jmpa, {204});
            b.patch(done, 1, b.here());
            break;
        }
        case shape::module:
            set_int(b, 1, module_name);
            b.op(OP_intr0, {0, 1, 0, 0});
            for (S8 k : {0, 1}) {
                set_int(b, 2, k);
                set_int(b, 3, k == 0 ? sqrt_name : cos_name);
                b.op(OP_intr0, {2, 0, 2, 3});
            }
            for (S8 k : {0, 1}) {
                // sqrt is a machine operation, cos a call; 203 and 205 change before and are read after.
                b.op(OP_loadd, {doubles, 8, 206});
                b.op(OP_stpushd, {205});
                b.op(OP_addi, {203, 203, 203});
                b.op(OP_subd, {205, 206, 205});
                set_int(b, 2, k);
                b.op(OP_intr0, {3, 0, 2, 0});
                b.op(OP_stpopd, {207});
                print_double(b, 207);
                print_int(b, 203);
                print_double(b, 205);
            }
            break;
        }
        print_int(b, 203);
        exit_with(b, 0);
        run_result r = expect_same_both_ways(b, {"-q"}, "shape " + std::to_string(static_cast<int>(s)));
        EXPECT_EQ(r.status, 0) << r.out;
    }
}

// A truth value that every read finds written by the instruction just
// before (here: the jmpi after its compare, and a print after a move) is
// left out of the register; one read after the return from the subroutine
// that compared, or by a jmpi that a jump names, or after a loop's way back, is kept.
TEST(NativeCode, TruthValuesReadOnlyRightAfterAWrite)
{
    enum class reader { move_then_print, after_return, jmpi_named_by_a_jump, count_and_branch };
    for (reader way : {reader::move_then_print, reader::after_return, reader::jmpi_named_by_a_jump, reader::count_and_branch}) {
        for (U1 z : {U1{9}, U1{203}}) {
            object_builder b;
            hot_block(b);
            set_int(b, 1, 2);
            set_int(b, 2, 5);
            S8 call = b.op(OP_jsr, {0});
            if (way == reader::after_return) print_int(b, z);
            if (way == reader::count_and_branch) {
                S8 loop = b.op(OP_addi, {1, 1, 1});
                b.op(OP_inclsijmpi, {z, 2, loop});
                print_int(b, 1);
            }
            b.op(OP_movi, {2, z});
            print_int(b, z);
            exit_with(b, 0);
            b.patch(call, 0, b.here());
            b.op(OP_lsi, {1, 2, z});
            S8 skip = b.op(OP_jmpi, {z, 0});
            b.op(OP_addi, {1, 1, 1});
            if (way == reader::jmpi_named_by_a_jump) {
                // the jmpi after a move, where the compare's jmpi goes
                b.op(OP_movi, {0, z});
                b.patch(skip, 1, b.here());
                S8 named = b.op(OP_jmpi, {z, 0});
                b.op(OP_rts);
                b.patch(named, 1, b.here());
                set_int(b, 1, 77);
                print_int(b, 1);
            } else {
                b.patch(skip, 1, b.here());
            }
            b.op(OP_rts);
            expect_same_both_ways(b, {"-q"}, "reader " + std::to_string(static_cast<int>(way)) + ", z " + std::to_string(z));
        }
    }
}

// A compare and the jmpi after it run as one compare and branch; a computed
// jump to that jmpi runs it on its own.
TEST(NativeCode, ComputedJumpToTheJmpiOfACompare)
{
    object_builder b;
    hot_block(b);
    for (U1 z : {U1(3), U1(202)}) {
        set_int(b, 1, 5);
        set_int(b, 2, 7);
        // 5 < 7 sets z, so the jmpi is taken and 7 is printed first. Then z is cleared and the
        // jmpa returns to the jmpi alone, which must read z again rather than reuse the compare:
        // it falls through and prints 5.
        b.op(OP_lsi, {1, 2, z});
        S8 branch = b.op(OP_jmpi, {z, 0});
        print_int(b, 1);  // reached through the jmpa below, with z = 0
        S8 next = b.op(OP_jmp, {0});
        b.patch(branch, 1, b.here());
        print_int(b, 2);
        set_int(b, z, 0);
        b.op(OP_loadl, {branch, 4});
        b.op(OP_jmpa, {4});
        b.patch(next, 0, b.here());
    }
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b);
    EXPECT_EQ(r.out, "7\n5\n7\n5\n");
}

// Registers that nothing writes read as 0 in every template that takes them as an immediate.
TEST(NativeCode, RegistersThatNothingWritesReadAsZero)
{
    object_builder b;
    S8 bytes = b.var(BYTE, {7, 7, 7, 7, 7, 7, 7, 7});
    hot_block(b);
    set_int(b, 1, bytes);
    set_int(b, 2, 1);
    b.op(OP_pullqw, {99, 1, 2});   // r99 is never written
    b.op(OP_pullb, {99, 1, 99});
    b.op(OP_pushqw, {1, 99, 3});
    print_int(b, 3);
    b.op(OP_movi, {99, 200});
    print_int(b, 200);
    b.op(OP_movi, {99, 4});
    print_int(b, 4);
    b.op(OP_addi, {99, 2, 201});
    print_int(b, 201);
    // d99 is never written either: +0.0 into a host register and into the record
    b.op(OP_movd, {99, 200});
    print_double(b, 200);
    b.op(OP_movd, {99, 5});
    print_double(b, 5);
    b.op(OP_subd, {99, 200, 201});  // +0.0 - +0.0 = +0.0
    print_double(b, 201);
    b.op(OP_divi, {2, 99, 5});     // division by the zero register
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("FATAL ERROR: divi: division by zero!"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n1\n0.0000000000\n0.0000000000\n0.0000000000\n"), std::string::npos) << r.out;
}

// Every fault of an instruction ends the CPU with the interpreter's message, epos line and status.
TEST(NativeCode, FaultsPrintWhatTheInterpreterPrints)
{
    struct fault_case {
        const char *what;
        void (*build)(object_builder &b);
    };
    const fault_case cases[] = {
        {"divi by zero", [](object_builder &b) { b.op(OP_divi, {1, 2, 3}); }},
        {"modi by zero in memory", [](object_builder &b) { b.op(OP_modi, {1, 9, 3}); }},
        {"pushb at the limit", [](object_builder &b) { set_int(b, 1, 100); b.op(OP_pushb, {1, 2, 3}); }},
        {"pushb below the limit", [](object_builder &b) { set_int(b, 200, 99); b.op(OP_pushb, {200, 2, 3}); b.op(OP_divi, {1, 2, 3}); }},
        {"pushw at the limit", [](object_builder &b) { set_int(b, 1, 99); b.op(OP_pushw, {1, 2, 3}); }},
        {"pushw below the limit", [](object_builder &b) { set_int(b, 1, 98); b.op(OP_pushw, {1, 2, 3}); b.op(OP_divi, {1, 2, 3}); }},
        {"pushdw at the limit", [](object_builder &b) { set_int(b, 1, 97); b.op(OP_pushdw, {1, 2, 3}); }},
        {"pushdw below the limit", [](object_builder &b) { set_int(b, 1, 96); b.op(OP_pushdw, {1, 2, 3}); b.op(OP_divi, {1, 2, 3}); }},
        {"pushqw at the limit", [](object_builder &b) { set_int(b, 1, 93); b.op(OP_pushqw, {200, 1, 3}); }},
        {"pushqw below the limit", [](object_builder &b) { set_int(b, 1, 92); b.op(OP_pushqw, {200, 1, 3}); b.op(OP_divi, {1, 2, 3}); }},
        {"pushd wrapping", [](object_builder &b) { set_int(b, 1, -1); set_int(b, 2, -1); b.op(OP_pushd, {1, 2, 3}); }},
        {"pullb at the limit", [](object_builder &b) { set_int(b, 201, 100); b.op(OP_pullb, {3, 201, 2}); }},
        {"pullw at the limit", [](object_builder &b) { set_int(b, 1, 99); b.op(OP_pullw, {3, 1, 2}); }},
        {"pulldw at the limit", [](object_builder &b) { set_int(b, 1, 97); b.op(OP_pulldw, {3, 1, 2}); }},
        {"pullqw at the limit", [](object_builder &b) { set_int(b, 1, 93); b.op(OP_pullqw, {3, 1, 2}); }},
        {"pullqw at the most negative address", [](object_builder &b) { set_int(b, 1, smin); b.op(OP_pullqw, {3, 1, 2}); }},
        {"pulld at the limit", [](object_builder &b) { set_int(b, 1, 93); b.op(OP_pulld, {3, 1, 2}); }},
        {"pushqw at the limit, the base the zero register", [](object_builder &b) { set_int(b, 202, 93); b.op(OP_pushqw, {50, 202, 3}); }},
        {"pulld below the limit, the offset the zero register", [](object_builder &b) { set_int(b, 203, 92); b.op(OP_pulld, {3, 203, 50}); b.op(OP_divi, {1, 2, 3}); }},
        {"pushb wrapping, the offset the zero register", [](object_builder &b) { set_int(b, 204, -1); b.op(OP_pushb, {204, 50, 3}); }},
        {"loada at the limit", [](object_builder &b) { b.op(OP_loada, {90, 3, 3}); }},
        {"loada below the limit", [](object_builder &b) { b.op(OP_loada, {90, 2, 3}); b.op(OP_divi, {1, 2, 3}); }},
        {"loadd wrapping", [](object_builder &b) { b.op(OP_loadd, {-8, 7, 3}); }},
        {"stpopb on an empty stack", [](object_builder &b) { b.op(OP_stpopb, {1}); }},
        {"stpopi on an empty stack", [](object_builder &b) { b.op(OP_stpushb, {1}); b.op(OP_stpopi, {1}); }},
        {"stpopd on an empty stack", [](object_builder &b) { b.op(OP_stpopd, {1}); }},
        {"stpushi on a full stack", [](object_builder &b) { for (int i = 0; i < 13; i++) b.op(OP_stpushi, {1}); }},
        {"stpushd on a full stack", [](object_builder &b) { for (int i = 0; i < 13; i++) b.op(OP_stpushd, {1}); }},
        {"stpushb on a full stack", [](object_builder &b) { for (int i = 0; i < 101; i++) b.op(OP_stpushb, {1}); }},
        {"jmpa to the header", [](object_builder &b) { b.op(OP_jmpa, {1}); }},
        {"jmpa into an instruction", [](object_builder &b) { set_int(b, 201, 17); b.op(OP_jmpa, {201}); }},
        {"jmpa past the code", [](object_builder &b) { set_int(b, 1, smax); b.op(OP_jmpa, {1}); }},
        {"jsra to a negative position", [](object_builder &b) { set_int(b, 1, -16); b.op(OP_jsra, {1}); }},
        {"rts on an empty return stack", [](object_builder &b) { b.op(OP_rts); }},
        {"jsr 256 deep", [](object_builder &b) { S8 at = b.here(); b.op(OP_jsr, {at}); }},
        {"jsra 256 deep", [](object_builder &b) { S8 at = b.here(); set_int(b, 1, at); b.op(OP_jsra, {1}); }},
        {"unknown intr0 function", [](object_builder &b) { b.op(OP_intr0, {27, 0, 0, 0}); }},
        {"no compiler functions", [](object_builder &b) { b.op(OP_intr0, {253, 0, 0, 0}); }},
        {"no compiler execution", [](object_builder &b) { b.op(OP_intr0, {254, 0, 0, 0}); }},
        {"end of the code", [](object_builder &b) { b.op(OP_movi, {1, 2}); }},
    };
    const std::vector<std::string> small_memory{"-q", "-C", "1", "-S", "100"};
    for (const fault_case &c : cases) {
        object_builder b;
        hot_block(b);
        c.build(b);
        if (std::string(c.what) != "end of the code") exit_with(b, 7);
        run_result r = expect_same_both_ways(b, small_memory, c.what);
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out;
    }
}

// Subroutines are taken into their callers along their first instructions
// (straight on, over jumps ahead and loops among them), calling their own
// code where a call, a service or the end of the walk comes: the results are
// the same, and a fault inside one, taken in or called from there, has the
// same message, position and return stack as inside a called one; a full
// return stack faults at the jsr. Each body is followed by an rts;
// r1 = 6, r200 = 7, r2 = 0.
TEST(NativeCode, SubroutinesTakenInEndAsCalledOnes)
{
    struct leaf_case {
        const char *what;
        void (*body)(object_builder &b);
        bool faults;
    };
    const leaf_case cases[] = {
        {"arithmetic", [](object_builder &b) { b.op(OP_muli, {1, 200, 3}); b.op(OP_addi, {3, 201, 201}); b.op(OP_addd, {1, 202, 202}); }, false},
        {"divi by zero", [](object_builder &b) { b.op(OP_addi, {1, 200, 3}); b.op(OP_divi, {3, 2, 3}); }, true},
        {"pushqw past the data", [](object_builder &b) { set_int(b, 4, 93); b.op(OP_pushqw, {200, 4, 3}); }, true},
        {"stpopi on an empty stack", [](object_builder &b) { b.op(OP_stpopi, {1}); }, true},
        {"stpushi on a full stack", [](object_builder &b) { for (int i = 0; i < 13; i++) b.op(OP_stpushi, {1}); }, true},
        {"a branch over a fault", [](object_builder &b) {
             S8 over = b.op(OP_jmpi, {200, 0});
             b.op(OP_divi, {1, 2, 3});
             b.patch(over, 1, b.here());
             b.op(OP_addi, {201, 1, 201});
         }, false},
        {"a fault behind a branch not taken", [](object_builder &b) {
             S8 over = b.op(OP_jmpi, {2, 0});
             b.op(OP_addi, {201, 1, 201});
             b.op(OP_rts);
             b.patch(over, 1, b.here());
             b.op(OP_divi, {1, 2, 3});
         }, false},
        {"a loop, then a fault", [](object_builder &b) {
             set_int(b, 6, 0);
             S8 loop = b.op(OP_addi, {201, 200, 201});
             b.op(OP_inclsijmpi, {6, 1, loop});
             b.op(OP_modi, {201, 2, 3});
         }, true},
        {"a service, then a fault", [](object_builder &b) {
             b.op(OP_addi, {201, 200, 201});
             b.op(OP_lsi, {2, 1, 3});
             S8 over = b.op(OP_jmpi, {3, 0});
             b.op(OP_rts);
             b.patch(over, 1, b.here());
             b.op(OP_addi, {201, 1, 201});
             print_int(b, 201);
             b.op(OP_divi, {1, 2, 3});
         }, true},
        {"a call of a subroutine that faults", [](object_builder &b) {
             S8 over = b.op(OP_jmp, {0});
             S8 inner = b.op(OP_stpopd, {3});
             b.op(OP_rts);
             b.patch(over, 0, b.here());
             b.op(OP_lsi, {2, 1, 3});
             S8 call = b.op(OP_jmpi, {3, 0});
             b.op(OP_rts);
             b.patch(call, 1, b.here());
             b.op(OP_jsr, {inner});
         }, true},
        {"a jump to an rts elsewhere", [](object_builder &b) {
             S8 over = b.op(OP_jmp, {0});
             S8 back = b.op(OP_rts);
             b.patch(over, 0, b.here());
             b.op(OP_addi, {201, 1, 201});
             b.op(OP_jmpi, {200, back});
         }, false},
        {"more instructions than are taken in, then a fault", [](object_builder &b) {
             b.op(OP_addi, {201, 200, 201});
             b.op(OP_lsi, {2, 1, 3});
             S8 on = b.op(OP_jmpi, {3, 0});
             b.op(OP_rts);
             b.patch(on, 1, b.here());
             for (int i = 0; i < 40; i++) b.op(OP_addi, {201, 1, 201});
             b.op(OP_divi, {1, 2, 3});
         }, true},
        {"more branches than are taken in, then a fault", [](object_builder &b) {
             S8 over = b.op(OP_jmp, {0});
             S8 back = b.op(OP_rts);
             b.patch(over, 0, b.here());
             for (int i = 0; i < 40; i++) b.op(OP_jmpi, {2, back});
             b.op(OP_addi, {201, 1, 201});
             b.op(OP_divi, {1, 2, 3});
         }, true},
    };
    const std::vector<std::string> small_memory{"-q", "-C", "1", "-S", "100"};
    for (const leaf_case &c : cases) {
        for (S8 depth : {1, 254, 255, 256}) {
            object_builder b;
            hot_block(b);
            set_int(b, 1, 6);
            set_int(b, 200, 7);
            set_int(b, 5, depth);
            // deep: depth - 1 nested calls of itself, then the leaf twice.
            S8 deep = b.op(OP_decgrijmpi, {5, 2, 0});
            S8 first = b.op(OP_jsr, {0});
            S8 second = b.op(OP_jsr, {0});
            print_int(b, 201);
            exit_with(b, 7);
            b.patch(deep, 2, b.here());
            b.op(OP_jsr, {deep});
            b.op(OP_rts);
            S8 leaf = b.here();
            c.body(b);
            b.op(OP_rts);
            b.patch(first, 0, leaf);
            b.patch(second, 0, leaf);
            std::string what = std::string(c.what) + " at depth " + std::to_string(depth);
            run_result r = expect_same_both_ways(b, small_memory, what);
            if (c.faults) {
                EXPECT_EQ(r.status, 1) << what << "\n" << r.out;
            }
        }
    }
}

// A CPU that ends deep in subroutines, by a fault or by its end function, leaves the
// others running; CPU 0 joins and goes on.
TEST(NativeCode, CpusEndInsideSubroutines)
{
    object_builder b;
    hot_block(b);
    // CPU 0 starts each in turn and waits until it has stopped (one CPU free again) before it joins.
    set_int(b, 11, 1);
    S8 start = b.op(OP_loadl, {0, 1});
    b.op(OP_intr1, {0, 1, 0, 0});
    // Polls until r10 equals the 1 in r11. With two CPUs in all, that is the case only when the
    // started one has ended.
    S8 wait = b.op(OP_intr1, {5, 10, 0, 0});
    b.op(OP_neqi, {10, 11, 12});
    b.op(OP_jmpi, {12, wait});
    b.op(OP_intr1, {1, 0, 0, 0});
    S8 start2 = b.op(OP_loadl, {0, 1});
    // Only two CPUs exist, so this start needs the place that the faulted CPU has given up.
    b.op(OP_intr1, {0, 1, 0, 0});
    S8 wait2 = b.op(OP_intr1, {5, 10, 0, 0});
    b.op(OP_neqi, {10, 11, 12});
    b.op(OP_jmpi, {12, wait2});
    b.op(OP_intr1, {1, 0, 0, 0});
    set_int(b, 2, 42);
    print_int(b, 2);
    exit_with(b, 3);
    // CPU 1: ten calls deep, then a division by zero.
    b.patch(start, 0, b.here());
    set_int(b, 5, 10);
    // Its target is patched to the jsr below, which calls back to this line. No rts follows, so
    // each round leaves one more return address on the stack until r5 has run down.
    S8 deep = b.op(OP_decgrijmpi, {5, 6, 0});
    // Nothing sets r6 on this CPU, so it serves as the bound 0 of the countdown and as the zero
    // divisor.
    b.op(OP_divi, {1, 6, 7});
    b.patch(deep, 2, b.here());
    b.op(OP_jsr, {deep});
    // CPU 2: five calls deep, then its end function.
    b.patch(start2, 0, b.here());
    // The same recursion with the counter in a host register, which has to keep its value across
    // the nested calls.
    set_int(b, 205, 5);
    S8 deep2 = b.op(OP_decgrijmpi, {205, 6, 0});
    b.op(OP_intr1, {255, 6, 0, 0});
    b.patch(deep2, 2, b.here());
    b.op(OP_jsr, {deep2});
    run_result r = expect_same_both_ways(b, {"-q", "-C", "2"});
    // Status 3 comes from CPU 0's own exit, so the fault of the other CPU did not decide the
    // program's status.
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("FATAL ERROR: divi: division by zero!"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("42\n"), std::string::npos) << r.out;
}

// The math module's functions that are one machine operation (square root,
// absolute value, floor, ceiling) run as that operation in compiled code:
// the results are the functions' own bit for bit on every kind of double; a
// function without a description (cos) is called; a number bound again to
// another function calls that one; on an empty stack the call reports the
// function's error.
TEST(NativeCode, MachineOperationsOfTheMathModuleGiveTheFunctionsResults)
{
    const F8 inf = std::numeric_limits<F8>::infinity(), nan = std::numeric_limits<F8>::quiet_NaN();
    const S8 signaling_nan = 0x7FF0000000000001, negative_nan = bits_of(-nan);
    const F8 values[] = {0.0, -0.0, inf, -inf, nan, std::numeric_limits<F8>::denorm_min(),
                         -std::numeric_limits<F8>::denorm_min(), 2.2250738585072009e-308, 2.0, -2.5, 2.5, 0.49999999999999994,
                         -1e-310, 1e308, std::numeric_limits<F8>::max()};
    const char *names[] = {"sqrtdouble", "fabsdouble", "floordouble", "ceildouble", "cosdouble"};
    object_builder b;
    S8 module_name = b.var_string("w5math");
    S8 name_at[5];
    for (int k = 0; k < 5; k++) name_at[k] = b.var_string(names[k]);
    S8 cell = b.var(QUADWORD, {0});
    hot_block(b);
    set_int(b, 1, module_name);
    b.op(OP_intr0, {0, 1, 0, 0});
    for (int k = 0; k < 5; k++) {
        set_int(b, 2, k);
        set_int(b, 3, name_at[k]);
        b.op(OP_intr0, {2, 0, 2, 3});
    }
    set_int(b, 5, cell);
    // f(bits) through the stack, printed as the result's bits; function 0 also
    // named by register 0, which nothing writes.
    auto call = [&](S8 bits, S8 number) {
        set_int(b, 4, bits);
        b.op(OP_pullqw, {4, 5, 0});
        b.op(OP_pushd, {5, 0, 206});
        b.op(OP_stpushd, {206});
        set_int(b, 2, number);
        b.op(OP_intr0, {3, 0, static_cast<S8>(number == 0 ? 0 : 2), 0});
        b.op(OP_stpopd, {6});
        b.op(OP_pulld, {6, 5, 0});
        b.op(OP_pushqw, {5, 0, 4});
        print_int(b, 4);
    };
    for (F8 v : values)
        for (int k = 0; k < 5; k++) call(bits_of(v), k);
    for (int k = 0; k < 4; k++) {
        call(signaling_nan, k);
        call(negative_nan, k);
    }
    set_int(b, 2, 0);
    set_int(b, 3, name_at[4]);
    b.op(OP_intr0, {2, 0, 2, 3});
    call(bits_of(0.5), 0);
    set_int(b, 2, 1);
    b.op(OP_intr0, {3, 0, 2, 0});
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b);
    EXPECT_NE(r.out.find(std::to_string(bits_of(std::cos(0.5))) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("fabsdouble: ERROR: stack corrupt!"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

// Binds each name of the library to numbers 0, 1, ... of slot 1 (register 1
// holds the slot, register 2 is free for numbers afterwards).
void bind_all(object_builder &b, const char *library, const std::vector<std::string> &names)
{
    set_int(b, 1, b.var_string(library));
    set_int(b, 2, 1);
    b.op(OP_intr0, {0, 1, 2, 0});
    for (size_t k = 0; k < names.size(); k++) {
        set_int(b, 3, static_cast<S8>(k));
        set_int(b, 4, b.var_string(names[k]));
        b.op(OP_intr0, {2, 2, 3, 4});
    }
    b.op(OP_movi, {2, 1});
}

// The math module's direct functions give the interpreter's results bit for
// bit in every form (doubles in and out, an integer in or out, no
// arguments) on NaNs, infinities, signed zeros, subnormals and the ends of
// the integers; the host registers in use keep their values across the
// calls. The slot is in a host register, the number in memory.
TEST(NativeCode, DirectCallsOfTheMathModuleGiveTheFunctionsResults)
{
    const F8 inf = std::numeric_limits<F8>::infinity(), nan = std::numeric_limits<F8>::quiet_NaN();
    const S8 doubles[] = {bits_of(0.0), bits_of(-0.0), bits_of(inf), bits_of(-inf), bits_of(nan), bits_of(-nan),
                          0x7FF0000000000001, bits_of(std::numeric_limits<F8>::denorm_min()),
                          bits_of(-2.2250738585072009e-308), bits_of(0.5), bits_of(-2.5), bits_of(3.0),
                          bits_of(709.8), bits_of(-745.2), bits_of(std::numeric_limits<F8>::max())};
    const S8 few_doubles[] = {bits_of(0.0), bits_of(-0.0), bits_of(inf), bits_of(-inf), bits_of(nan),
                              bits_of(std::numeric_limits<F8>::denorm_min()), bits_of(-2.5), bits_of(3.0)};
    const S8 ints[] = {0, 1, -1, 1023, -1075, (S8(1) << 32) + 3, (S8(1) << 53) + 1, smax, smin};
    const std::vector<std::string> unary = {"sindouble", "cosdouble", "tandouble", "asindouble", "acosdouble",
                                            "atandouble", "sinhdouble", "coshdouble", "tanhdouble", "expdouble",
                                            "logdouble", "log2double", "log10double", "double2int"};
    const std::vector<std::string> binary = {"powdouble", "atan2double", "fmoddouble"};
    std::vector<std::string> names = unary;
    names.insert(names.end(), binary.begin(), binary.end());
    for (const char *name : {"ldexpdouble", "int2double", "rand_init", "rand_int", "rand_double"}) names.push_back(name);
    object_builder b;
    hot_block(b);
    bind_all(b, "w5math", names);
    // Register 200 holds the slot, the others values to keep; register 5
    // (in memory) the number.
    S8 cell = b.var(QUADWORD, {0});
    set_int(b, 7, cell);
    for (U1 r : hot_double) {
        set_int(b, 6, bits_of(r + 0.25));
        b.op(OP_pullqw, {6, 7, 0});
        b.op(OP_pushd, {7, 0, r});
    }
    for (U1 r : hot_int) set_int(b, r, 1000 + r);
    b.op(OP_movi, {2, 200});
    S8 number_cell = 5;
    auto call = [&](size_t number, std::initializer_list<S8> arguments) {
        for (S8 a : arguments) {
            set_int(b, 6, a);
            b.op(OP_stpushi, {6});
        }
        set_int(b, static_cast<U1>(number_cell), static_cast<S8>(number));
        b.op(OP_intr0, {3, 200, static_cast<S8>(number_cell), 0});
        if (names[number] == "rand_init") return;
        b.op(OP_stpopi, {6});
        print_int(b, 6);
    };
    for (size_t k = 0; k < unary.size(); k++)
        for (S8 x : doubles) call(k, {x});
    for (size_t k = unary.size(); k < unary.size() + binary.size(); k++)
        for (S8 x : few_doubles)
            for (S8 y : few_doubles) call(k, {x, y});
    size_t ldexp = unary.size() + binary.size();
    for (S8 x : few_doubles)
        for (S8 n : ints) call(ldexp, {x, n});
    for (S8 n : ints) call(ldexp + 1, {n});
    call(ldexp + 2, {5489});
    for (int k = 0; k < 3; k++) {
        call(ldexp + 3, {});
        call(ldexp + 4, {});
    }
    for (U1 r : hot_int) print_int(b, r);
    for (U1 r : hot_double) {
        b.op(OP_pulld, {r, 7, 0});
        b.op(OP_pushqw, {7, 0, 6});
        print_int(b, 6);
    }
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b);
    EXPECT_NE(r.out.find(std::to_string(bits_of(std::sin(0.5))) + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(std::to_string(bits_of(std::pow(-2.5, 3.0))) + "\n"), std::string::npos) << r.out;
    // The last integer kept, then the first double.
    const std::string kept = std::to_string(1000 + hot_int[std::size(hot_int) - 1]) + "\n" + std::to_string(bits_of(200.25));
    EXPECT_NE(r.out.find("\n" + kept + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

// Everything else at an intr0 3 takes the module function or the service,
// in both modes with the same output, messages and status: a stack without
// the arguments or without room for the result, a slot or number out of
// range or without a function, a function without a description.
TEST(NativeCode, DirectCallsLeaveEveryOtherCaseToTheModuleFunction)
{
    struct call_case {
        const char *function;
        int pushes;        // integers pushed before the call
        S8 slot, number;   // as the call names them
        const char *stack;  // -S
        std::string expected;
    };
    const call_case cases[] = {
        {"sindouble", 0, 1, 0, "4096", "sindouble: ERROR: stack corrupt!\n"},
        {"powdouble", 1, 1, 0, "4096", "powdouble: ERROR: stack corrupt!\n"},
        {"logdouble", 0, 1, 0, "4096", "logdouble ERROR: stack corrupt!\n"},
        {"rand_int", 0, 1, 0, "8", "rand_int: ERROR: stack corrupt!\n"},
        {"rand_int", 1, 1, 0, "16", "rand_int: ERROR: stack corrupt!\n"},
        {"sindouble", 1, 40, 0, "4096", "error call module: slot 40, function 0 out of range!\n"},
        {"sindouble", 1, -1, 0, "4096", "error call module: slot -1, function 0 out of range!\n"},
        {"sindouble", 1, 1, 256, "4096", "error call module: slot 1, function 256 out of range!\n"},
        {"sindouble", 1, 1, 7, "4096", "error call module: slot 1, function 7 is not bound!\n"},
        {"sindouble", 1, 2, 0, "4096", "error call module: slot 2, function 0 is not bound!\n"},
        {"frexpdouble", 1, 1, 0, "4096", "3\n" + std::to_string(bits_of(0.75)) + "\n"},  // 6.0 = 0.75 * 2^3
    };
    for (const call_case &k : cases) {
        object_builder b;
        hot_block(b);
        bind_all(b, "w5math", {k.function});
        for (int i = 0; i < k.pushes; i++) {
            set_int(b, 6, bits_of(6.0));
            b.op(OP_stpushi, {6});
        }
        set_int(b, 201, k.slot);
        set_int(b, 202, k.number);
        b.op(OP_intr0, {3, 201, 202, 0});
        b.op(OP_stpopi, {6});
        print_int(b, 6);
        b.op(OP_stpopi, {6});
        print_int(b, 6);
        exit_with(b, 0);
        run_result r = expect_same_both_ways(b, {"-q", "-S", k.stack}, k.function);
        EXPECT_NE(r.out.find(k.expected), std::string::npos) << k.function << " " << k.slot << "\n" << r.out;
    }
}

// Once a second CPU starts, calls take the module function on every CPU (a
// call there excludes the release of its module): before, on the second
// CPU and after its end the results are the same both ways.
TEST(NativeCode, DirectCallsGiveWayToTheModuleFunctionOnceASecondCpuStarts)
{
    object_builder b;
    hot_block(b);
    bind_all(b, "w5math", {"sindouble"});
    auto sine = [&](F8 x) {
        set_int(b, 6, bits_of(x));
        b.op(OP_stpushi, {6});
        b.op(OP_intr0, {3, 2, 0, 0});
        b.op(OP_stpopi, {6});
        print_int(b, 6);
    };
    sine(0.5);
    S8 start = b.op(OP_loadl, {0, 7});
    b.op(OP_intr1, {0, 7, 0, 0});
    b.op(OP_intr1, {1, 0, 0, 0});
    sine(0.25);
    exit_with(b, 0);
    b.patch(start, 0, b.here());
    set_int(b, 2, 1);
    sine(0.75);
    b.op(OP_intr1, {255, 0, 0, 0});
    run_result r = expect_same_both_ways(b, {"-q", "-C", "2"});
    size_t at = 0;
    for (F8 x : {0.5, 0.75, 0.25}) {
        at = r.out.find(std::to_string(bits_of(std::sin(x))) + "\n", at);
        EXPECT_NE(at, std::string::npos) << x << "\n" << r.out;
    }
    EXPECT_EQ(r.status, 0);
}

// Direct calls of three arguments get each argument in its place whatever
// mix of integers and doubles the form has.
TEST(NativeCode, DirectCallsPassThreeArgumentsInPushOrder)
{
    object_builder b;
    hot_block(b);
    bind_all(b, "w5testmod", {"three_digits", "int_double_int", "double_int_double"});
    const S8 arguments[3][3] = {{1, 2, 3}, {4, bits_of(5.0), 6}, {bits_of(7.0), 8, bits_of(9.0)}};
    for (int k = 0; k < 3; k++) {
        for (S8 a : arguments[k]) {
            set_int(b, 6, a);
            b.op(OP_stpushi, {6});
        }
        set_int(b, 3, k);
        b.op(OP_intr0, {3, 2, 3, 0});
        b.op(OP_stpopi, {6});
        print_int(b, 6);
    }
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b);
    EXPECT_EQ(r.out, "123\n" + std::to_string(bits_of(456.0)) + "\n789\n");
}

// A direct call finds the native stack aligned at every depth of the return
// stack: called in subroutines one to three calls deep.
TEST(NativeCode, DirectCallsAlignTheNativeStack)
{
    object_builder b;
    hot_block(b);
    bind_all(b, "w5testmod", {"stack_misalignment"});
    auto probe = [&] {
        b.op(OP_intr0, {3, 2, 0, 0});
        b.op(OP_stpopi, {6});
        print_int(b, 6);
    };
    probe();
    S8 call = b.op(OP_jsr, {0});
    exit_with(b, 0);
    for (int depth = 1; depth <= 3; depth++) {
        b.patch(call, 0, b.here());
        probe();
        if (depth < 3) call = b.op(OP_jsr, {0});
        b.op(OP_rts);
    }
    run_result r = expect_same_both_ways(b);
    EXPECT_EQ(r.out, "0\n0\n0\n0\n");
}

// Descriptions the VM does not take (no data object, of a wrong version or
// size, of no form of one result, of another function of another stack
// effect, with a function outside the module's code) are reported on
// standard error when their functions are bound; the functions are called
// through the stack.
TEST(NativeCode, MalformedDirectDescriptionsAreReportedAndIgnored)
{
    std::vector<std::string> names = {"described_by_a_function",       "described_by_version_2",
                                      "described_with_four_arguments", "described_without_result",
                                      "described_unterminated",        "described_as_another",
                                      "described_with_data",           "described_too_small"};
    std::vector<std::string> reasons = {"it is no data object", "its version is 2, not 1",
                                        "its form is not up to 3 arguments, '>' and one result, each d or i",
                                        "its form is not up to 3 arguments", "its form is not up to 3 arguments",
                                        "it belongs to another module function",
                                        "its function lies outside the module's code", "it has 1 bytes, fewer than 32"};
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's guard zone makes the one byte of the object a description's size.
    names.pop_back();
    reasons.pop_back();
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    names.pop_back();
    reasons.pop_back();
#endif
#endif
    names.push_back("difference");
    object_builder b;
    hot_block(b);
    bind_all(b, "w5testmod", names);
    for (size_t k = 0; k < names.size(); k++) {
        set_int(b, 6, 50);
        b.op(OP_stpushi, {6});
        set_int(b, 6, static_cast<S8>(k));
        b.op(OP_stpushi, {6});
        set_int(b, 3, static_cast<S8>(k));
        b.op(OP_intr0, {3, 2, 3, 0});
        b.op(OP_stpopi, {6});
        print_int(b, 6);
    }
    exit_with(b, 0);
    run_result r = expect_same_both_ways(b);
    std::string differences;
    for (size_t k = 0; k < names.size(); k++) differences += std::to_string(50 - static_cast<S8>(k)) + "\n";
    EXPECT_EQ(r.out, differences);
    size_t at = 0;
    for (size_t k = 0; k < reasons.size(); k++) {
        std::string line = "module w5testmod.so: the direct-call description of " + names[k] + " is ignored: " + reasons[k];
        size_t found = r.err.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << r.err;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(r.err.find("difference is ignored"), std::string::npos) << r.err;
}

// -Jdump runs the program as -J does and writes, for each instruction, its
// source line, position and text and then its host instructions, indented,
// on standard error; jumps name the position they go to.
TEST(NativeCode, DumpShowsEachInstructionWithItsHostInstructions)
{
#ifndef W5VM_HAVE_JIT
    GTEST_SKIP() << "this build has no native-code backend: -J runs the interpreter";
#endif
    temp_dir dir;
    dir.write("prog.w5asm", ".data\nQ, 1, zero\n@, *, 0\n.dend\n.code\nload zero, 3, 2\n:loop\n"
                            "addi 1, 2, 1\ninclsijmpi 3, 2, :loop\nintr0 4, 1, 0, 0\nintr0 255, 0, 0, 0\n.cend\n");
    run_options in_dir;
    in_dir.cwd = dir.path;
    in_dir.env.push_back("HOME=" + dir.path);
    ASSERT_EQ(run_program({build_path("w5asm"), "prog"}, in_dir).status, 0);
    run_result dumped = run_program({build_path("w5vm"), "prog", "-q", "-Jdump"}, in_dir);
    run_result plain = run_program({build_path("w5vm"), "prog", "-q", "-J"}, in_dir);
    EXPECT_EQ(dumped.out, plain.out);
    EXPECT_EQ(dumped.out, "9");
    EXPECT_EQ(dumped.status, plain.status);
    const std::string &err = dumped.err;
    size_t load = err.find("prog.w5asm:6 (position 16): load, zero, 3, 2\n    mov ");
    size_t add = err.find("prog.w5asm:8 (position 34): addi, 1, 2, 1\n    ");
    size_t loop = err.find("prog.w5asm:9 (position 38): inclsijmpi, 3, 2, :loop\n");
    size_t branch = err.find("    jl short to position 34\n", loop);
    size_t end = err.find("prog.w5asm:11 (position 54): intr0, 255, 0, 0, 0\n");
    EXPECT_NE(load, std::string::npos) << err;
    EXPECT_LT(load, add) << err;
    EXPECT_LT(add, loop) << err;
    EXPECT_NE(branch, std::string::npos) << err;
    EXPECT_LT(branch, end) << err;
    EXPECT_NE(end, std::string::npos) << err;
}

// A compilation that runs out of memory leaves the program to the interpreter
// with a warning: 700000 service calls with the host registers in use, in a
// program whose computed jump may enter any of them (so that each call saves
// and restores every host register), make hundreds of megabytes of machine
// code, more than a cap of 200 MB of address space holds, while the
// interpreter needs a tenth of that.
TEST(NativeCode, CompileOutOfMemoryRunsOnTheInterpreter)
{
#ifndef W5VM_HAVE_JIT
    GTEST_SKIP() << "this build has no native-code backend: -J runs the interpreter";
#endif
    object_builder b;
    hot_block(b);
    S8 over = b.op(OP_jmp, {0});
    b.op(OP_jmpa, {1});
    b.patch(over, 0, b.here());
    set_int(b, 1, 5);
    for (int i = 0; i < 700000; i++) b.op(OP_intr0, {16, 1, 0, 0});
    print_int(b, 1);
    exit_with(b, 3);
    temp_dir dir;
    dir.write("prog.w5obj", b.bytes());
    run_options capped;
    capped.cwd = dir.path;
    capped.env.push_back("HOME=" + dir.path);
    run_result r = run_program({"/bin/sh", "-c", "ulimit -v 200000 && exec " + build_path("w5vm") + " prog -q -J"}, capped);
    EXPECT_EQ(r.out, "0\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "w5vm: can't compile the program to native code; it runs on the interpreter\n");
}

// The test-only VM's wrong template changes results, so a suite run on it in
// -J mode must fail; the installed w5vm has no such switch.
TEST(NativeCode, WrongTemplateOnlyInTheTestOnlyProgram)
{
#ifndef W5VM_HAVE_JIT
    GTEST_SKIP() << "this build has no native-code backend: -J runs the interpreter";
#endif
    object_builder b;
    set_int(b, 1, 40);
    set_int(b, 2, 2);
    b.op(OP_addi, {1, 2, 3});
    print_int(b, 3);
    exit_with(b, 0);
    EXPECT_EQ(run_vm_named("w5vm-wrong-addi", b.bytes(), {"-q", "-J"}).out, "43\n");
    EXPECT_EQ(run_vm_named("w5vm-wrong-addi", b.bytes(), {"-q"}).out, "42\n");
    run_options asked;
    for (const char *variable : {"W5_TEST_WRONG_TEMPLATE=addi", "W5VM_WRONG_TEMPLATE=addi"}) asked.env.push_back(variable);
    EXPECT_EQ(run_vm(b, {"-q", "-J"}, asked).out, "42\n");
}

// The version's second line names the backend; without one, -J warns once
// and the interpreter runs.
TEST(NativeCode, BackendNamedByVersionAndWarnedAboutWhenMissing)
{
#ifdef W5VM_HAVE_JIT
    const std::string backend = "native-code backend: asmjit (x86-64)\n", warning;
#else
    const std::string backend = "native-code backend: none\n", warning = no_backend_warning;
#endif
    for (const char *vm : {"w5vm", "w5vm-bounds"}) {
        run_result version = run_program({build_path(vm), "--version"});
        EXPECT_EQ(version.out.substr(version.out.find('\n') + 1), backend) << vm;
    }
    object_builder b;
    exit_with(b, 5);
    run_result r = run_vm(b, {"-q", "-J", "-J"});
    EXPECT_EQ(r.err, warning);
    EXPECT_EQ(r.status, 5);
}

} // namespace
