// The interpreter's own copy of the code: the same bytes, except that some
// runs of instructions that loops repeat carry an opcode of their own at
// their first instruction, whose handler does them all with one dispatch:
// - an instruction that writes a truth value (a compare or noti) followed by
//   a jmpi on that register;
// - an integer load (pushb, pushw, pushdw, pushqw) followed by such an
//   integer compare whose first operand is the loaded register;
// - a double operation (addd, subd, muld, divd) followed by one that reads
//   its result.
// The later instructions of a run keep their opcodes, so a jump that lands
// on one of them runs from there as before.
#ifndef W5VM_FUSED_CODE_H
#define W5VM_FUSED_CODE_H

#include "format/opcodes.h"
#include "w5types.h"

// The opcode of op (eqi ... lseqd, noti) fused with the jmpi after it.
constexpr U1 fused_branch(U1 op) { return static_cast<U1>(128 + op); }

constexpr bool has_fused_branch(U1 op) { return (op >= OP_eqi && op <= OP_lseqd) || op == OP_noti; }

// The opcode of integer load (pushb ... pushqw) fused with integer compare
// (eqi ... lseqi) and the jmpi after it.
constexpr U1 fused_load_branch(U1 load, U1 compare)
{
    return static_cast<U1>(192 + 6 * (load - OP_pushb) + (compare - OP_eqi));
}

constexpr bool is_integer_load(U1 op) { return op >= OP_pushb && op <= OP_pushqw; }
constexpr bool is_integer_compare(U1 op) { return op >= OP_eqi && op <= OP_lseqi; }

// The opcode of double operation first (addd ... divd) fused with double
// operation second after it, which reads first's result as the operands that
// use names (result_as_x, result_as_y or both).
enum : U1 { result_as_x = 1, result_as_y = 2 };
constexpr U1 fused_operations(U1 first, U1 second, U1 use)
{
    return static_cast<U1>(64 + 16 * (use - 1) + 4 * (first - OP_addd) + (second - OP_addd));
}

constexpr bool is_double_operation(U1 op) { return op >= OP_addd && op <= OP_divd; }

static_assert(fused_operations(OP_addd, OP_addd, result_as_x) >= OPCODE_COUNT &&
              fused_operations(OP_divd, OP_divd, result_as_x | result_as_y) < fused_branch(OP_eqi));
static_assert(fused_branch(OP_eqi) >= OPCODE_COUNT && fused_branch(OP_noti) < fused_load_branch(OP_pushb, OP_eqi) &&
                  fused_load_branch(OP_pushqw, OP_lseqi) < 0xFF,
              "clear of the opcodes, of each other and of the sentinel");

// A copy of the code_size bytes of code and the sentinel after them, with the
// fused opcodes; nullptr when there is no memory for it. Every opcode on the
// chain of instruction lengths must be valid (the interpreter's pre-pass has
// checked them). Free it with std::free.
U1 *fuse_branches(const U1 *code, S8 code_size);

#endif
