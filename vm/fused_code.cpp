#include "vm/fused_code.h"

#include "format/code.h"

#include <cstdlib>
#include <cstring>

U1 *fuse_branches(const U1 *code, S8 code_size)
{
    U1 *copy = static_cast<U1 *>(std::malloc(static_cast<size_t>(code_size) + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, code, static_cast<size_t>(code_size) + 1);
    for (S8 p : code_walk(code, code_size)) {
        U1 op = code[p];
        if (!has_fused_branch(op)) continue;
        S8 next = p + instruction_length[op];
        if (next >= code_size || code[next] != OP_jmpi) continue;
        U1 truth = code[p + instruction_operand.at[op][instruction_fact.written[op]]];
        if (operand_byte<OP_jmpi, 1>(code, next) == truth) copy[p] = fused_branch(op);
    }
    return copy;
}
