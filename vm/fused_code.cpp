#include "vm/fused_code.h"

#include "format/code.h"

#include <cstdlib>
#include <cstring>

namespace {

// The register that op, the instruction at p, writes.
U1 written_register(const U1 *code, S8 p, U1 op)
{
    return code[p + instruction_operand.at[op][instruction_fact.written[op]]];
}

// True when the instruction at p writes a truth value that the jmpi after it tests.
bool branches_on_truth(const U1 *code, S8 code_size, S8 p)
{
    U1 op = code[p];
    if (!has_fused_branch(op)) return false;
    S8 next = p + instruction_length[op];
    return next < code_size && code[next] == OP_jmpi && operand_byte<OP_jmpi, 1>(code, next) == written_register(code, p, op);
}

// Which of the X and Y operands of the three-register instruction at next
// name the register that op, the instruction at p, writes (a load or an
// operation).
U1 reads_result(const U1 *code, S8 p, U1 op, S8 next)
{
    U1 result = written_register(code, p, op);
    return static_cast<U1>((operand_byte<OP_addi, 1>(code, next) == result ? result_as_x : 0) |
                           (operand_byte<OP_addi, 2>(code, next) == result ? result_as_y : 0));
}

} // namespace

U1 *fuse_instructions(const U1 *code, S8 code_size)
{
    U1 *copy = static_cast<U1 *>(std::malloc(static_cast<size_t>(code_size) + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, code, static_cast<size_t>(code_size) + 1);
    for (S8 p : code_walk(code, code_size)) {
        U1 op = code[p];
        if (branches_on_truth(code, code_size, p)) {
            copy[p] = fused_branch(op);
            continue;
        }
        S8 next = p + instruction_length[op];
        if (!(is_integer_load(op) || is_integer_operation(op) || is_double_operation(op)) || next >= code_size)
            continue;
        U1 then = code[next];
        if (is_integer_load(op) && is_integer_compare(then)) {
            if ((reads_result(code, p, op, next) & result_as_x) != 0 && branches_on_truth(code, code_size, next))
                copy[p] = fused_load_branch(op, then);
        } else if (is_element_load(op) && is_integer_operation(then)) {
            U1 use = reads_result(code, p, op, next);
            if (use != 0) copy[p] = fused_load_operation(op, then, (use & result_as_x) != 0 ? result_as_x : result_as_y);
        } else if (is_integer_operation(op) && is_integer_operation(then)) {
            U1 use = reads_result(code, p, op, next);
            if (use != 0) copy[p] = fused_integer_operations(op, then, (use & result_as_x) != 0 ? result_as_x : result_as_y);
        } else if (is_double_operation(op) && is_double_operation(then)) {
            U1 use = reads_result(code, p, op, next);
            if (use != 0) copy[p] = fused_operations(op, then, use);
        }
    }
    return copy;
}
