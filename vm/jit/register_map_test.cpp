// The register map: loops and written operands weigh most, ties go to the
// lower register, and a program never gets more slots than the host has.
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
    register_map map() const { return choose_registers(bytes.data(), here()); }
    // A write of each register (registers that nothing writes are constants).
    void writes(std::initializer_list<S8> registers)
    {
        for (S8 r : registers) op(OP_load, {0, 0, r});
    }
};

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

TEST(RegisterMap, ARecursiveCallCountsAsALoop)
{
    code_builder b;
    b.writes({7});
    b.op(OP_addi, {1, 1, 1});
    b.op(OP_addi, {1, 1, 1});
    S8 sub = b.op(OP_stpopi, {9});
    b.op(OP_jsr, {sub});
    b.op(OP_movi, {7, 8});  // after the recursive call, up to the rts: in the loop too
    b.op(OP_rts, {});
    b.op(OP_movi, {5, 6});
    register_map m = b.map();
    EXPECT_EQ(m.int_slot[8], 0);
    EXPECT_EQ(m.int_slot[9], 1);
    EXPECT_EQ(m.int_slot[7], 2);
    EXPECT_EQ(m.int_slot[1], 3);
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
