#include "vm/instruction_text.h"

#include "format/code.h"
#include "format/opcodes.h"
#include "vm/source_map.h"
#include "vm/state.h"


std::string instruction_text(S8 position)
{
    const U1 op = code[position];
    const struct opcode &o = opcode[op];
    std::string text(reinterpret_cast<const char *>(o.op));
    for (int k = 1; k <= o.args; k++) {
        const U1 kind = o.type[k - 1];
        S8 value = arg_width(kind) == 8 ? operand_word(code, position, k) : operand_byte(code, position, k);
        text += ", ";
        const char *name = kind == ARG_DATA ? variable_named_at(value) : kind == ARG_CODE ? label_at(value) : nullptr;
        if (name == nullptr) {
            text += std::to_string(value);
            continue;
        }
        if (kind == ARG_CODE) text += ':';
        text += name;
    }
    return text;
}
