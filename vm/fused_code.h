// The interpreter's own copy of the code: the same bytes, except that an
// instruction that writes a truth value (a compare or noti) followed by a
// jmpi on that register carries an opcode of its own, whose handler does both
// instructions with one dispatch. The jmpi keeps its opcode, so a jump to it
// runs it alone.
#ifndef W5VM_FUSED_CODE_H
#define W5VM_FUSED_CODE_H

#include "format/opcodes.h"
#include "w5types.h"

// The opcode of op (eqi ... lseqd, noti) fused with the jmpi after it; no
// opcode of the instruction set reaches these numbers.
constexpr U1 fused_branch(U1 op) { return static_cast<U1>(128 + op); }

static_assert(fused_branch(OP_eqi) >= OPCODE_COUNT && fused_branch(OP_noti) < 0xFF, "clear of the opcodes and the sentinel");

constexpr bool has_fused_branch(U1 op) { return (op >= OP_eqi && op <= OP_lseqd) || op == OP_noti; }

// A copy of the code_size bytes of code and the sentinel after them, with the
// fused opcodes; nullptr when there is no memory for it. Every opcode on the
// chain of instruction lengths must be valid (the interpreter's pre-pass has
// checked them). Free it with std::free.
U1 *fuse_branches(const U1 *code, S8 code_size);

#endif
