#include "lsp/instruction_text.h"

#include "format/opcodes.h"
#include "format/services.h"

namespace {

const char *const register_names[] = {"x", "y", "z", "w"};
const char *const interrupt_names[] = {"n", "a", "b", "c"};

} // namespace

std::string operand_name(U1 op, int k)
{
    switch (opcode[op].type[k - 1]) {
    case ARG_DATA: return "var";
    case ARG_OFFS: return "off";
    case ARG_CODE: return "lab";
    case ARG_BYTE: return interrupt_names[k - 1];
    default: return register_names[k - 1];
    }
}

const char *operand_kind_text(U1 kind)
{
    switch (kind) {
    case ARG_IREG: return "integer register (0 to 255)";
    case ARG_DREG: return "double register (0 to 255)";
    case ARG_DATA: return "variable: its data address";
    case ARG_OFFS: return "offset in bytes";
    case ARG_CODE: return "label, with its colon";
    case ARG_BYTE: return "byte value (0 to 255)";
    default: return "";
    }
}

std::string instruction_signature(U1 op)
{
    std::string s = reinterpret_cast<const char *>(opcode[op].op);
    for (int k = 1; k <= opcode[op].args; k++) s += (k == 1 ? " " : ", ") + operand_name(op, k);
    return s;
}

std::string operand_hover(U1 op, int k)
{
    std::string s = "`";
    s += operand_name(op, k);
    s += "`: ";
    s += operand_kind_text(opcode[op].type[k - 1]);
    if (instruction_fact.written[op] == k) s += ", written";
    return s;
}

std::string instruction_hover(U1 op)
{
    std::string s = "```w5asm\n" + instruction_signature(op) + "\n```\n" + opcode_description[op] + "\n\n";
    for (int k = 1; k <= opcode[op].args; k++) s += "- " + operand_hover(op, k) + "\n";
    s += '\n';
    s += std::to_string(instruction_length[op]);
    s += " bytes, opcode ";
    s += std::to_string(op);
    return s;
}

std::string service_hover(U1 op, S8 number)
{
    if ((op != OP_intr0 && op != OP_intr1) || number < 0 || number > 255) return "";
    const service *found = find_service(op, static_cast<U1>(number));
    if (!found) return "";
    std::string s = "**" + std::string(reinterpret_cast<const char *>(opcode[op].op)) + " " + std::to_string(number) +
                    "**: `" + found->name + "`\n\n" + found->description;
    if (found->written > 0) {
        static const char *const names[] = {"a", "b", "c"};
        s += "\n\nwrites ";
        for (int i = 0; i < found->written && i < 3; i++) s += std::string(i > 0 ? ", " : "") + names[i];
        s += found->written_kind == ARG_DREG ? " (double registers)" : " (integer registers)";
    }
    return s;
}
