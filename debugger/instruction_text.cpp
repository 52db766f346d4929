/*
 * Decodes one instruction from code memory into text. The opcode byte selects a table entry with
 * the name and operand types, and a pointer then walks the operands, moving by the width of each.
 * Data and code addresses become names when the debug information has an exact match, otherwise
 * decimal numbers.
 */
#include "debugger/instruction_text.h"

#include "format/opcodes.h"

#include <cstring>

namespace {
S8 code_s8(const U1 *p)
{
    S8 v;
    // Operands follow a one-byte opcode and may be unaligned, so the bytes are copied, not read
    // through an S8 pointer.
    std::memcpy(&v, p, 8);
    return v;
}

std::string operand_text(const program_view &view, U1 kind, const U1 *p)
{
    switch (kind) {
    case ARG_DATA: {
        S8 address = code_s8(p);
        if (view.info != nullptr) {
            for (const debug_variable &variable : view.info->variables) {
                if (variable.address == address) return variable.name;
            }
        }
        return std::to_string(address);
    }
    case ARG_CODE: {
        S8 target = code_s8(p);
        if (view.info != nullptr) {
            for (const debug_label &label : view.info->labels) {
                if (label.position == target) return label.name;
            }
        }
        return std::to_string(target);
    }
    case ARG_OFFS: return std::to_string(code_s8(p));
    default: return std::to_string(*p);
    }
}
} // namespace

S8 instruction_size(const program_view &view, S8 position)
{
    if (!is_instruction(view, position)) return 0;
    return instruction_length[view.code[position]];
}

std::string instruction_text(const program_view &view, S8 position)
{
    S8 length = instruction_size(view, position);
    // An instruction cut off by the end of the code is refused before its operands are read.
    if (length == 0 || position + length > view.code_size) return "(no instruction)";
    U1 n = view.code[position];
    const struct opcode &op = opcode[n];
    std::string text = reinterpret_cast<const char *>(op.op);
    const U1 *p = view.code + position + 1;
    for (S2 i = 0; i < op.args; i++) {
        text += ", ";
        text += operand_text(view, op.type[i], p);
        p += arg_width(op.type[i]);
    }
    return text;
}
