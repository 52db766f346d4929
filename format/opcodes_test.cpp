/*
 * Checks the opcode table, the instruction lengths and the byte order conversions against values
 * written out by hand, so that an error in the shared list cannot confirm itself.
 */
#include "format/byteorder.h"
#include "format/opcodes.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Opcodes, TableHasEveryMnemonicAtItsNumber)
{
    EXPECT_EQ(find_opcode("pushb"), 0);
    EXPECT_EQ(find_opcode("noti"), 60);
    EXPECT_EQ(find_opcode("rts"), OP_rts);
    EXPECT_EQ(find_opcode("nope"), -1);
    EXPECT_EQ(opcode[OP_loadl].args, 2);
    EXPECT_EQ(opcode[OP_loadl].type[0], ARG_CODE);
}

TEST(Opcodes, LengthsFollowArgumentKinds)
{
    // A length is the opcode byte plus the argument widths: loada is 1 + 8 + 8 + 1 = 18,
    // inclsijmpi 1 + 1 + 1 + 8 = 11.
    struct { U1 op; int len; } cases[] = {
        {OP_pushb, 4}, {OP_lseqd, 4}, {OP_jmp, 9}, {OP_jmpi, 10}, {OP_stpushb, 2}, {OP_loada, 18},
        {OP_intr0, 5}, {OP_inclsijmpi, 11}, {OP_movi, 3}, {OP_loadl, 10}, {OP_jsra, 2}, {OP_rts, 1},
        {OP_load, 18}, {OP_noti, 3},
    };
    for (auto c : cases) EXPECT_EQ(instruction_length[c.op], c.len) << opcode[c.op].op;
    for (int n = 61; n < 256; n++) EXPECT_EQ(instruction_length[static_cast<U1>(n)], 0);
}

TEST(ByteOrder, QuadwordFromBigEndianBytes)
{
    U1 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    S8 raw;
    std::memcpy(&raw, bytes, 8);
    EXPECT_EQ(conv_quadword(raw), 0x0102030405060708LL);
    // Converting twice must give the value back, also for negative numbers.
    EXPECT_EQ(conv_quadword(conv_quadword(-12345)), -12345);
    EXPECT_EQ(conv_word(conv_word(static_cast<S2>(0x1234))), 0x1234);
    EXPECT_EQ(conv_doubleword(conv_doubleword(-7)), -7);

    F8 one = 1.0;
    S8 bits;
    std::memcpy(&bits, &one, 8);
    S8 big = conv_quadword(bits);
    U1 out[8];
    std::memcpy(out, &big, 8);
    // 1.0 is 0x3FF0000000000000 in IEEE 754, so big-endian order puts the sign and exponent first.
    const U1 expected[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
}
