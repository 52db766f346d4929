// The interpreter's copy of the code: which truth-value instructions take the
// fused opcode of a pair with the jmpi after them. That the pairs compute
// what the two instructions compute is tested end to end in run_test.cpp.
#include "format/object_file.h"
#include "format/opcodes.h"
#include "tests/support/object_builder.h"
#include "vm/fused_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Code memory as the loader leaves it: the header's bytes, the instructions, the sentinel.
std::vector<U1> code_memory(const object_builder &b)
{
    std::vector<U1> memory(object_code_start + b.code.size() + 1, 0);
    std::copy(b.code.begin(), b.code.end(), memory.begin() + object_code_start);
    memory.back() = 0xFF;
    return memory;
}

TEST(FusedCode, RunsEndingInAJmpiOnATruthValueAreFused)
{
    object_builder b;
    S8 lsi = b.op(OP_lsi, {1, 2, 3});
    b.op(OP_jmpi, {3, 16});
    S8 eqd = b.op(OP_eqd, {1, 2, 4});
    b.op(OP_jmpi, {4, 16});
    S8 noti = b.op(OP_noti, {5, 6});
    b.op(OP_jmpi, {6, 16});
    b.op(OP_gri, {1, 2, 3});
    b.op(OP_jmpi, {4, 16});
    b.op(OP_eqi, {1, 2, 3});
    b.op(OP_movi, {3, 7});
    b.op(OP_jmpi, {3, 16});
    b.op(OP_subi, {1, 2, 3});
    b.op(OP_jmpi, {3, 16});
    S8 pushqw = b.op(OP_pushqw, {1, 2, 7});
    S8 gri = b.op(OP_gri, {7, 4, 9});
    b.op(OP_jmpi, {9, 16});
    b.op(OP_pushb, {1, 2, 7});
    S8 neqi = b.op(OP_neqi, {4, 7, 9});
    b.op(OP_jmpi, {9, 16});
    b.op(OP_pushw, {1, 2, 7});
    b.op(OP_lsi, {7, 4, 9});
    S8 noti_after_lsi = b.op(OP_noti, {7, 9});
    b.op(OP_jmpi, {9, 16});
    b.op(OP_pushd, {1, 2, 7});
    S8 eqd_after_pushd = b.op(OP_eqd, {7, 4, 9});
    b.op(OP_jmpi, {9, 16});
    S8 muld = b.op(OP_muld, {7, 8, 11});
    S8 addd = b.op(OP_addd, {11, 11, 11});
    b.op(OP_addd, {11, 5, 8});
    S8 subd = b.op(OP_subd, {9, 10, 11});
    b.op(OP_divd, {6, 11, 7});
    b.op(OP_movd, {7, 6});
    S8 pushqw_y = b.op(OP_pushqw, {1, 9, 10});
    b.op(OP_addi, {4, 10, 4});
    S8 pushb_xy = b.op(OP_pushb, {1, 2, 3});
    b.op(OP_muli, {3, 3, 4});
    b.op(OP_pushw, {1, 2, 3});
    b.op(OP_addi, {3, 4, 5});
    b.op(OP_pushqw, {1, 2, 3});
    b.op(OP_smuli, {3, 4, 5});
    b.op(OP_pushb, {1, 2, 3});
    S8 bxori = b.op(OP_bxori, {4, 5, 6});
    b.op(OP_bandi, {7, 6, 8});
    b.op(OP_smuli, {8, 4, 9});
    b.op(OP_lseqi, {1, 2, 3});
    std::vector<U1> code = code_memory(b);
    S8 size = static_cast<S8>(code.size()) - 1;

    U1 *copy = fuse_instructions(code.data(), size);
    ASSERT_NE(copy, nullptr);
    std::vector<U1> expected = code;
    expected[lsi] = fused_branch(OP_lsi);
    expected[eqd] = fused_branch(OP_eqd);
    expected[noti] = fused_branch(OP_noti);
    // An integer load before a fused compare of the loaded register, not
    // when the loaded register is the compare's second operand, nor before
    // a compare without a jmpi, nor a double load.
    expected[pushqw] = fused_load_branch(OP_pushqw, OP_gri);
    expected[gri] = fused_branch(OP_gri);
    expected[neqi] = fused_branch(OP_neqi);
    expected[noti_after_lsi] = fused_branch(OP_noti);
    expected[eqd_after_pushd] = fused_branch(OP_eqd);
    // A double operation before one that reads its result, as X, Y or both.
    expected[muld] = fused_operations(OP_muld, OP_addd, result_as_x | result_as_y);
    expected[addd] = fused_operations(OP_addd, OP_addd, result_as_x);
    expected[subd] = fused_operations(OP_subd, OP_divd, result_as_y);
    // A byte or quadword load before an integer operation that reads the
    // loaded register; not a word load, nor before a shift, nor before an
    // operation that does not read it.
    expected[pushqw_y] = fused_load_operation(OP_pushqw, OP_addi, result_as_y);
    expected[pushb_xy] = fused_load_operation(OP_pushb, OP_muli, result_as_x);
    // An integer operation before one that reads its result; not before a shift.
    expected[bxori] = fused_integer_operations(OP_bxori, OP_bandi, result_as_y);
    // Everything else stays: the jmpi of a pair, a jmpi on another register or
    // after another instruction, a compare at the end of the code, the sentinel.
    EXPECT_EQ(std::vector<U1>(copy, copy + size + 1), expected);
    std::free(copy);
}

} // namespace
