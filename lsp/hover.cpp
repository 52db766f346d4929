#include "lsp/features.h"
#include "lsp/instruction_text.h"
#include "lsp/line_context.h"
#include "lsp/protocol_json.h"
#include "lsp/symbol_at.h"
#include "format/data_types.h"
#include "format/opcodes.h"

#include <charconv>

namespace {

std::string variable_hover(const asm_variable &v)
{
    return "```w5asm\n" + std::string(1, data_type_letter(v.type)) + ", " + std::to_string(v.count) + ", " + v.name +
           "\n```\ndata address " + std::to_string(v.address) + ", " + std::to_string(v.size) + " bytes (" +
           std::to_string(v.count) + " × " + std::to_string(type_element_size(v.type)) + "), declared on line " +
           std::to_string(v.line);
}

std::string label_hover(const asm_label &l)
{
    if (l.line == 0) return "`" + l.name + "`: not defined";
    return "`" + l.name + "`: code position " + std::to_string(l.position) + ", defined on line " +
           std::to_string(l.line);
}

std::string star_hover(const asm_result &r, const asm_star &star)
{
    const std::string name = star.variable >= 0 && static_cast<size_t>(star.variable) < r.variables.size()
                                 ? r.variables[static_cast<size_t>(star.variable)].name
                                 : "";
    if (star.count) return "`*` = " + std::to_string(star.value) + " elements of `" + name + "`, from its value line";
    return "`*` = offset " + std::to_string(star.value) + ", where `" + name + "` starts";
}

// The service an intr0 or intr1 instruction calls, by its first operand
// written as a decimal number.
std::string service_of(const open_file &f, const asm_instruction &ins)
{
    const std::string_view line = assembler_text(f, ins.line, 1, 1 << 20);
    const std::vector<argument_span> spans = argument_spans(line);
    if (spans.size() < 2) return "";
    const std::string_view operand = line.substr(spans[1].start, spans[1].end - spans[1].start);
    S8 number = -1;
    const auto [end, error] = std::from_chars(operand.data(), operand.data() + operand.size(), number);
    if (error != std::errc() || end != operand.data() + operand.size()) return "";
    return service_hover(ins.opcode, number);
}

const asm_instruction *instruction_on(const asm_result &r, S8 line)
{
    for (const asm_instruction &ins : r.instructions)
        if (ins.line == line) return &ins;
    return nullptr;
}

} // namespace

json hover(lsp_server &s, const json &params)
{
    const open_file &f = file_of(s, params);
    const size_t at = offset_of(f.doc, position_param(params), s.encoding);
    const asm_result &r = f.result.result;
    target t = target_at(f.result, at);
    std::string text;
    switch (t.kind) {
    case TARGET_VARIABLE: text = variable_hover(r.variables[static_cast<size_t>(t.index)]); break;
    case TARGET_LABEL: text = label_hover(r.labels[static_cast<size_t>(t.index)]); break;
    case TARGET_STAR: text = star_hover(r, r.stars[static_cast<size_t>(t.index)]); break;
    case TARGET_INSTRUCTION: {
        const asm_instruction &ins = r.instructions[static_cast<size_t>(t.index)];
        text = instruction_hover(ins.opcode);
        const std::string service = service_of(f, ins);
        if (!service.empty()) text += "\n\n---\n" + service;
        break;
    }
    case TARGET_NONE: {
        // An operand of an instruction: its name and kind; on an intr0 or
        // intr1 line also the service it calls.
        S8 line = 0, column = 0;
        assembler_place(f.result, at, line, column);
        const asm_instruction *ins = instruction_on(r, line);
        if (!ins) break;
        const std::vector<argument_span> spans = argument_spans(assembler_text(f, line, 1, 1 << 20));
        t = {TARGET_INSTRUCTION, 0, line, 0, 0};
        for (size_t k = 1; k < spans.size() && k <= static_cast<size_t>(opcode[ins->opcode].args); k++) {
            const size_t c = static_cast<size_t>(column - 1);
            if (c < spans[k].start || c > spans[k].end) continue;
            text = operand_hover(ins->opcode, static_cast<int>(k));
            t = {TARGET_INSTRUCTION, 0, line, static_cast<S8>(spans[k].start) + 1, static_cast<S8>(spans[k].end) + 1};
        }
        const std::string service = service_of(f, *ins);
        if (!service.empty()) text += (text.empty() ? "" : "\n\n---\n") + service;
        break;
    }
    }
    if (text.empty()) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", text}}},
            {"range", assembler_range_json(f, t.line, t.column, t.end_column, s.encoding)}};
}
