#include "vm/instruction_text.h"

#include "format/opcodes.h"
#include "vm/source_map.h"
#include "vm/state.h"

#include <cstring>

std::string instruction_text(S8 position)
{
    const U1 op = code[position];
    const struct opcode &o = opcode[op];
    std::string text(reinterpret_cast<const char *>(o.op));
    S8 at = position + 1;
    for (S2 j = 0; j < o.args; j++) {
        const U1 kind = o.type[j];
        S8 value;
        if (arg_width(kind) == 8) std::memcpy(&value, code + at, 8);
        else value = code[at];
        at += arg_width(kind);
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
