#include "lsp/symbol_at.h"

namespace {

bool covers(S8 line, S8 column, S8 end_column, S8 at_line, S8 at_column)
{
    return line == at_line && column > 0 && at_column >= column && at_column <= end_column;
}

} // namespace

target target_at(const analysis &a, size_t offset)
{
    S8 line = 0, column = 0;
    assembler_place(a, offset, line, column);
    const asm_result &r = a.result;
    for (const asm_reference &ref : r.references)
        if (covers(ref.line, ref.column, ref.end_column, line, column))
            return {ref.kind == asm_symbol::variable ? TARGET_VARIABLE : TARGET_LABEL, ref.index, ref.line, ref.column,
                    ref.end_column};
    for (size_t i = 0; i < r.variables.size(); i++) {
        const asm_variable &v = r.variables[i];
        if (covers(v.line, v.column, v.end_column, line, column))
            return {TARGET_VARIABLE, static_cast<S8>(i), v.line, v.column, v.end_column};
    }
    for (size_t i = 0; i < r.labels.size(); i++) {
        const asm_label &l = r.labels[i];
        if (covers(l.line, l.column, l.end_column, line, column))
            return {TARGET_LABEL, static_cast<S8>(i), l.line, l.column, l.end_column};
    }
    for (size_t i = 0; i < r.instructions.size(); i++) {
        const asm_instruction &ins = r.instructions[i];
        if (covers(ins.line, ins.column, ins.end_column, line, column))
            return {TARGET_INSTRUCTION, static_cast<S8>(i), ins.line, ins.column, ins.end_column};
    }
    for (size_t i = 0; i < r.stars.size(); i++) {
        const asm_star &star = r.stars[i];
        if (covers(star.line, star.column, star.column + 1, line, column))
            return {TARGET_STAR, static_cast<S8>(i), star.line, star.column, star.column + 1};
    }
    return {};
}
