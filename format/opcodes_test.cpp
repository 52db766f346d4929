#include "format/byteorder.h"
#include "format/code.h"
#include "format/opcodes.h"
#include "format/services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

TEST(Opcodes, WrittenArgumentAndEffectByRow)
{
    struct { U1 op; U1 written; U1 kind; instruction_effect effect; } cases[] = {
        {OP_pushb, 3, ARG_IREG, EFFECT_LOAD},    {OP_pushd, 3, ARG_DREG, EFFECT_LOAD},
        {OP_pulld, 0, ARG_NONE, EFFECT_STORE},   {OP_eqd, 3, ARG_IREG, EFFECT_NONE},
        {OP_stpushd, 0, ARG_NONE, EFFECT_PUSH},  {OP_stpopd, 1, ARG_DREG, EFFECT_POP},
        {OP_inclsijmpi, 1, ARG_IREG, EFFECT_JUMP}, {OP_jmpa, 0, ARG_NONE, EFFECT_JUMP},
        {OP_jsra, 0, ARG_NONE, EFFECT_CALL},     {OP_rts, 0, ARG_NONE, EFFECT_RETURN},
        {OP_intr1, 0, ARG_NONE, EFFECT_SERVICE}, {OP_loadl, 2, ARG_IREG, EFFECT_NONE},
        {OP_load, 3, ARG_IREG, EFFECT_NONE},     {OP_loadd, 3, ARG_DREG, EFFECT_LOAD},
    };
    for (auto c : cases) {
        EXPECT_EQ(instruction_fact.written[c.op], c.written) << opcode[c.op].op;
        if (c.written != 0) {
            EXPECT_EQ(opcode[c.op].type[c.written - 1], c.kind) << opcode[c.op].op;
        }
        EXPECT_EQ(instruction_fact.effect[c.op], c.effect) << opcode[c.op].op;
    }
    for (int n = OPCODE_COUNT; n < 256; n++) EXPECT_EQ(instruction_fact.effect[n], EFFECT_NONE);
}

TEST(Services, FoundByInstructionAndNumber)
{
    const service *input = find_service(OP_intr0, 10);
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->name, "input_double");
    EXPECT_EQ(input->written, 1);
    EXPECT_EQ(input->written_kind, ARG_DREG);
    EXPECT_EQ(input->wait, WAIT_INPUT);
    EXPECT_EQ(find_service(OP_intr0, 17)->written, 3);
    EXPECT_EQ(find_service(OP_intr1, 2)->wait, WAIT_LOCK);
    EXPECT_FALSE(find_service(OP_intr1, 0)->contained);
    EXPECT_FALSE(find_service(OP_intr0, 24)->repeatable);
    EXPECT_EQ(find_service(OP_intr0, 100), nullptr);
    EXPECT_EQ(find_service(OP_intr1, 6), nullptr);
    EXPECT_EQ(find_service(OP_addi, 4), nullptr);
    for (const service_table &t : service_tables)
        for (int i = 1; i < t.count; i++) EXPECT_LT(t.entries[i - 1].number, t.entries[i].number) << t.instruction;
}

TEST(Code, OperandsLabelsAndTheWalkFromTheCodeStart)
{
    // jmpi 7, :40 at 16; loadl :16, 9 at 26; rts at 36; then a byte that is no opcode.
    std::vector<U1> code(object_code_start, 0);
    auto word = [&](S8 v) {
        U1 bytes[8];
        std::memcpy(bytes, &v, 8);
        code.insert(code.end(), bytes, bytes + 8);
    };
    code.push_back(OP_jmpi);
    code.push_back(7);
    word(40);
    code.push_back(OP_loadl);
    word(16);
    code.push_back(9);
    code.push_back(OP_rts);
    code.push_back(200);
    code.push_back(OP_rts);
    EXPECT_EQ(operand_byte(code.data(), 16, 1), 7);
    EXPECT_EQ(label_target(code.data(), 16), 40);
    EXPECT_EQ(operand_word(code.data(), 26, 1), 16);
    EXPECT_EQ((operand_byte<OP_loadl, 2>(code.data(), 26)), 9);
    EXPECT_EQ((operand_word<OP_loadl, 1>(code.data(), 26)), 16);
    std::vector<S8> visited;
    for (S8 p : code_walk(code.data(), static_cast<S8>(code.size()))) visited.push_back(p);
    EXPECT_EQ(visited, (std::vector<S8>{16, 26, 36, 37}));
    visited.clear();
    for (S8 p : code_walk(code.data(), 36)) visited.push_back(p);
    EXPECT_EQ(visited, (std::vector<S8>{16, 26}));
}

TEST(Code, AccessLimitKeepsTheWholeAccessInside)
{
    EXPECT_EQ(access_limit(100, 1), 100u);
    EXPECT_EQ(access_limit(100, 8), 93u);
    EXPECT_EQ(access_limit(8, 8), 1u);
    EXPECT_EQ(access_limit(7, 8), 0u);
    EXPECT_EQ(access_limit(0, 1), 0u);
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
