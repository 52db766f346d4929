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

} // namespace

U1 *fuse_branches(const U1 *code, S8 code_size)
{
    U1 *copy = static_cast<U1 *>(std::malloc(static_cast<size_t>(code_size) + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, code, static_cast<size_t>(code_size) + 1);
    for (S8 p : code_walk(code, code_size)) {
        U1 op = code[p];
        if (branches_on_truth(code, code_size, p)) {
            copy[p] = fused_branch(op);
        } else if (is_integer_load(op)) {
            S8 next = p + instruction_length[op];
            if (next < code_size && is_integer_compare(code[next]) && branches_on_truth(code, code_size, next) &&
                operand_byte<OP_eqi, 1>(code, next) == written_register(code, p, op))
                copy[p] = fused_load_branch(op, code[next]);
        } else if (is_double_operation(op)) {
            S8 next = p + instruction_length[op];
            if (next >= code_size || !is_double_operation(code[next])) continue;
            U1 result = written_register(code, p, op);
            U1 use = (operand_byte<OP_addd, 1>(code, next) == result ? result_as_x : 0) |
                     (operand_byte<OP_addd, 2>(code, next) == result ? result_as_y : 0);
            if (use != 0) copy[p] = fused_operations(op, code[next], use);
        }
    }
    return copy;
}
