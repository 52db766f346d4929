// The interpreter's own copy of the code: the same bytes, except that some
// runs of instructions that loops repeat carry an opcode of their own at
// their first instruction, whose handler does them all with one dispatch:
// - an instruction that writes a truth value (a compare or noti) followed by
//   a jmpi on that register;
// - an integer load (pushb, pushw, pushdw, pushqw) followed by such an
//   integer compare whose first operand is the loaded register;
// - a load of a byte or a quadword (pushb, pushqw) followed by an integer
//   operation (addi, subi, muli, bandi, bori, bxori) that reads it;
// - an integer operation (addi, subi, muli, bandi, bori, bxori) followed by
//   one that reads its result;
// - a double operation (addd, subd, muld, divd) followed by one that reads
//   its result.
// The later instructions of a run keep their opcodes, so a jump that lands
// on one of them runs from there as before. The fused opcodes lie between
// the instruction set's last and the sentinel (0xFF).
#ifndef W5VM_FUSED_CODE_H
#define W5VM_FUSED_CODE_H

#include "format/opcodes.h"
#include "w5types.h"

// Which operands of an instruction read the result of the one before it.
enum : U1 { result_as_x = 1, result_as_y = 2 };

constexpr bool is_integer_load(U1 op) { return op >= OP_pushb && op <= OP_pushqw; }
constexpr bool is_integer_compare(U1 op) { return op >= OP_eqi && op <= OP_lseqi; }
constexpr bool is_double_operation(U1 op) { return op >= OP_addd && op <= OP_divd; }
constexpr bool is_integer_operation(U1 op)
{
    return (op >= OP_addi && op <= OP_muli) || (op >= OP_bandi && op <= OP_bxori);
}
constexpr bool has_fused_branch(U1 op) { return (op >= OP_eqi && op <= OP_lseqd) || op == OP_noti; }

// The opcode of double operation first fused with double operation second,
// which reads first's result as the operands that use names (result_as_x,
// result_as_y or both): 64 to 111.
constexpr U1 fused_operations(U1 first, U1 second, U1 use)
{
    return static_cast<U1>(64 + 16 * (use - 1) + 4 * (first - OP_addd) + (second - OP_addd));
}

constexpr bool is_element_load(U1 op) { return op == OP_pushb || op == OP_pushqw; }

// The opcode of element load (pushb, pushqw) fused with integer operation op,
// which reads the loaded register as its X (use result_as_x) or else as its
// Y: 112 to 135.
constexpr U1 fused_load_operation(U1 load, U1 op, U1 use)
{
    int index = op <= OP_muli ? op - OP_addi : 3 + op - OP_bandi;
    return static_cast<U1>(112 + (load == OP_pushqw ? 12 : 0) + 2 * index + (use == result_as_x ? 0 : 1));
}

// The opcode of op (eqi ... lseqd, noti) fused with the jmpi after it: 136 to 148.
constexpr U1 fused_branch(U1 op) { return static_cast<U1>(136 + (op == OP_noti ? 12 : op - OP_eqi)); }

// The opcode of integer load fused with integer compare and the jmpi after
// it: 152 to 175.
constexpr U1 fused_load_branch(U1 load, U1 compare)
{
    return static_cast<U1>(152 + 6 * (load - OP_pushb) + (compare - OP_eqi));
}

// The opcode of integer operation first fused with integer operation second,
// which reads first's result as its X (use result_as_x) or else as its Y:
// 176 to 247.
constexpr U1 fused_integer_operations(U1 first, U1 second, U1 use)
{
    auto index = [](U1 op) { return op <= OP_muli ? op - OP_addi : 3 + op - OP_bandi; };
    return static_cast<U1>(176 + 12 * index(first) + 2 * index(second) + (use == result_as_x ? 0 : 1));
}

static_assert(fused_operations(OP_addd, OP_addd, result_as_x) >= OPCODE_COUNT &&
                  fused_operations(OP_divd, OP_divd, result_as_x | result_as_y) <
                      fused_load_operation(OP_pushb, OP_addi, result_as_x) &&
                  fused_load_operation(OP_pushqw, OP_bxori, result_as_y) < fused_branch(OP_eqi) &&
                  fused_branch(OP_noti) < fused_load_branch(OP_pushb, OP_eqi) &&
                  fused_load_branch(OP_pushqw, OP_lseqi) < fused_integer_operations(OP_addi, OP_addi, result_as_x) &&
                  fused_integer_operations(OP_bxori, OP_bxori, result_as_y) < 0xFF,
              "clear of the opcodes, of each other and of the sentinel");

// A copy of the code_size bytes of code and the sentinel after them, with the
// fused opcodes; nullptr when there is no memory for it. Every opcode on the
// chain of instruction lengths must be valid (the interpreter's pre-pass has
// checked them). Free it with std::free.
U1 *fuse_instructions(const U1 *code, S8 code_size);

#endif
