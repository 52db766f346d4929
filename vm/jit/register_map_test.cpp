// The register map: registers weigh by the estimated runs of their uses
// (loops, calls, recursion), written and address operands most, ties go to
// the lower register, and a program never gets more slots than the host has.
#include "format/opcodes.h"
#include "vm/jit/register_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

struct code_builder {
    std::vector<U1> bytes = std::vector<U1>(16, 0);
    S8 here() const { return static_cast<S8>(bytes.size()); }
    // Register and byte operands take one byte, labels and fields 8 (host order).
    S8 op(U1 n, std::initializer_list<S8> args)
    {
        S8 at = here();
        bytes.push_back(n);
        auto arg = args.begin();
        for (int k = 0; k < opcode[n].args; k++, ++arg) {
            S8 width = arg_width(opcode[n].type[k]);
            if (width == 1) {
                bytes.push_back(static_cast<U1>(*arg));
            } else {
                U1 field[8];
                std::memcpy(field, &*arg, 8);
                bytes.insert(bytes.end(), field, field + 8);
            }
        }
        return at;
    }
    // Points the label of the instruction at `at` to target.
    void patch(S8 at, S8 target) { std::memcpy(&bytes[static_cast<size_t>(at + label_field(bytes[static_cast<size_t>(at)]))], &target, 8); }
    register_map map() const
    {
        code_index index;
        U8 work = 0;
        EXPECT_TRUE(build_code_index(index, bytes.data(), here(), work));
        return choose_registers(bytes.data(), here(), index);
    }
    // A write of each register (registers that nothing writes are constants),
    // not a load of a constant, so that loop limits among them are unknown.
    void writes(std::initializer_list<S8> registers)
    {
        for (S8 r : registers) op(OP_movi, {255, r});
    }
};

// Register a got a slot before register b (which may have none).
bool heavier(const register_map &m, U1 a, U1 b)
{
    return m.int_slot[a] != in_memory && (m.int_slot[b] == in_memory || m.int_slot[a] < m.int_slot[b]);
}

TEST(RegisterMap, LoopRegistersWinOverMoreFrequentStraightLineOnes)
{
    code_builder b;
    b.writes({1, 2, 3, 7, 8, 9, 10});
    for (int i = 0; i < 7; i++) b.op(OP_addi, {1, 2, 3});
    S8 loop = b.here();
    b.op(OP_addi, {7, 8, 7});
    b.op(OP_inclsijmpi, {9, 10, loop});
    register_map m = b.map();
    for (U1 r : {7, 8, 9, 10}) EXPECT_LT(m.int_slot[r], 4) << int(r);
    for (U1 r : {1, 2, 3}) EXPECT_GE(m.int_slot[r], 4) << int(r);
    EXPECT_EQ(m.int_used, 7);
    EXPECT_EQ(m.double_used, 0);
}

TEST(RegisterMap, WrittenOperandsWeighMoreAndTiesGoToTheLowerRegister)
{
    code_builder b;
    b.writes({20, 21, 22, 4, 5});
    b.op(OP_addi, {20, 21, 22});
    b.op(OP_movi, {5, 4});
    register_map m = b.map();
    EXPECT_EQ(m.int_slot[4], 0);   // written twice over
    EXPECT_EQ(m.int_slot[22], 1);
    EXPECT_EQ(m.int_slot[5], 2);
    EXPECT_EQ(m.int_slot[20], 3);
    EXPECT_EQ(m.int_slot[21], 4);
    EXPECT_EQ(m.int_slot[0], in_memory);
}

TEST(RegisterMap, SlotsRunOutAndFilesAreSeparate)
{
    code_builder b;
    for (int r = 0; r < 40; r++) {
        b.op(OP_movi, {r, r});
        b.op(OP_movd, {r, r});
    }
    b.op(OP_eqd, {100, 101, 102});  // double operands, integer result
    register_map m = b.map();
    EXPECT_EQ(m.int_used, host_int_slots);
    EXPECT_EQ(m.double_used, host_double_slots);
    EXPECT_EQ(m.int_slot[host_int_slots], in_memory);
    EXPECT_EQ(m.double_slot[host_double_slots], in_memory);
    EXPECT_EQ(m.int_slot[100], in_memory);
}

TEST(RegisterMap, AddressRegistersWeighAsMuchAsWrittenOnes)
{
    code_builder b;
    b.writes({1, 2, 3, 20, 21, 22});
    b.op(OP_addi, {1, 2, 3});
    b.op(OP_pullqw, {22, 20, 21});
    register_map m = b.map();
    EXPECT_EQ(m.int_slot[3], 0);
    EXPECT_EQ(m.int_slot[20], 1);
    EXPECT_EQ(m.int_slot[21], 2);
    EXPECT_EQ(m.int_slot[1], 3);
    EXPECT_EQ(m.int_slot[2], 4);
    EXPECT_EQ(m.int_slot[22], 5);
}

// The inner of two loops runs 16 times per trip of the outer, unless its
// limit is a constant below 16 that only a load writes: then that many.
TEST(RegisterMap, NestedLoopsMultiplyTheirTrips)
{
    code_builder b;
    b.writes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    b.op(OP_load, {0, 8, 20});
    S8 outer = b.here();
    S8 inner = b.op(OP_addi, {1, 2, 1});
    b.op(OP_inclsijmpi, {3, 20, inner});  // 8 trips
    b.op(OP_inclsijmpi, {4, 5, outer});
    outer = b.here();
    inner = b.op(OP_addi, {6, 7, 6});
    b.op(OP_inclsijmpi, {8, 9, inner});
    b.op(OP_inclsijmpi, {10, 11, outer});
    for (int i = 0; i < 3; i++) b.op(OP_addi, {12, 12, 12});
    register_map m = b.map();
    EXPECT_TRUE(heavier(m, 6, 1));
    EXPECT_TRUE(heavier(m, 7, 2));
    EXPECT_TRUE(heavier(m, 2, 10));
    EXPECT_EQ(m.int_slot[12], in_memory);
}

// A subroutine runs once per run of each jsr that names it: called in a loop
// it outweighs more uses in straight-line code, called once it does not.
TEST(RegisterMap, ASubroutineCalledInALoopOutweighsStraightLineCode)
{
    code_builder b;
    b.writes({1, 2, 3, 4, 5, 6, 7, 8});
    for (int i = 0; i < 10; i++) b.op(OP_addi, {1, 2, 1});
    S8 loop = b.op(OP_jsr, {0});
    b.op(OP_inclsijmpi, {3, 4, loop});
    S8 once = b.op(OP_jsr, {0});
    b.op(OP_intr0, {255, 0, 0, 0});
    S8 sub = b.op(OP_addi, {5, 6, 5});
    b.op(OP_rts, {});
    S8 cold = b.op(OP_addi, {7, 8, 7});
    b.op(OP_rts, {});
    b.patch(loop, sub);
    b.patch(once, cold);
    register_map m = b.map();
    EXPECT_TRUE(heavier(m, 5, 1));
    EXPECT_TRUE(heavier(m, 6, 2));
    EXPECT_TRUE(heavier(m, 1, 7));
    EXPECT_TRUE(heavier(m, 2, 8));
}

// A recursion is hot; the code after the rts that ends it, which no jump of
// the subroutine reaches, runs once on its own.
TEST(RegisterMap, ARecursionIsHotUpToTheRtsThatEndsIt)
{
    code_builder b;
    b.writes({1, 2, 5, 6, 7, 8});
    for (int i = 0; i < 4; i++) b.op(OP_addi, {1, 2, 1});
    S8 call = b.op(OP_jsr, {0});
    b.op(OP_intr0, {255, 0, 0, 0});
    S8 sub = b.op(OP_subi, {5, 6, 5});
    S8 skip = b.op(OP_jmpi, {5, 0});
    b.op(OP_rts, {});
    S8 recursion = b.op(OP_jsr, {0});
    b.op(OP_rts, {});
    b.op(OP_addi, {7, 8, 7});
    b.patch(skip, recursion);
    b.patch(call, sub);
    b.patch(recursion, sub);
    register_map m = b.map();
    EXPECT_TRUE(heavier(m, 6, 1));
    EXPECT_TRUE(heavier(m, 2, 7));
}

TEST(RegisterMap, RegistersThatNothingWritesAreZeroAndGetNoSlot)
{
    code_builder b;
    S8 loop = b.op(OP_addi, {1, 2, 3});
    b.op(OP_intr0, {9, 4, 5, 6});     // reads a number into its first register
    b.op(OP_intr0, {7, 14, 0, 0});    // prints a line end, writes nothing
    b.op(OP_intr0, {17, 7, 8, 10});   // the time: hours, minutes, seconds
    b.op(OP_intr1, {4, 11, 12, 13});  // the CPU number
    b.op(OP_jmp, {loop});
    register_map m = b.map();
    for (U1 r : {1, 2, 5, 6, 12, 13, 14}) {
        EXPECT_TRUE(m.int_zero[r]) << int(r);
        EXPECT_EQ(m.int_slot[r], in_memory) << int(r);
    }
    for (U1 r : {3, 4, 7, 8, 10, 11}) EXPECT_FALSE(m.int_zero[r]) << int(r);
    EXPECT_NE(m.int_slot[3], in_memory);
}

TEST(RegisterMap, DoubleRegistersThatNothingWritesGetNoSlot)
{
    code_builder b;
    S8 loop = b.op(OP_addd, {1, 2, 3});
    b.op(OP_movd, {4, 5});
    b.op(OP_intr0, {10, 6, 0, 0});  // reads a double into its first register
    b.op(OP_jmp, {loop});
    register_map m = b.map();
    for (U1 r : {1, 2, 4}) EXPECT_EQ(m.double_slot[r], in_memory) << int(r);
    for (U1 r : {3, 5}) EXPECT_NE(m.double_slot[r], in_memory) << int(r);
    EXPECT_EQ(m.double_used, 2);
}

} // namespace
