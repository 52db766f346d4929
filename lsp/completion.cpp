#include "lsp/features.h"
#include "lsp/instruction_text.h"
#include "lsp/line_context.h"
#include "lsp/protocol_json.h"
#include "format/opcodes.h"
#include "format/services.h"
#include "format/data_types.h"

#include <string>

namespace {

enum : int { ITEM_FUNCTION = 3, ITEM_VARIABLE = 6, ITEM_KEYWORD = 14, ITEM_REFERENCE = 18, ITEM_ENUM_MEMBER = 20 };

// The line at the cursor, split up to it: the argument being typed and where it starts.
struct cursor_line {
    S8 line;
    std::string_view text;
    size_t at;                           // byte column of the cursor
    std::vector<argument_span> spans;    // of the whole line
    int argument;                        // the argument being typed, from 0
    size_t word_start;                   // byte column where it starts
    section_kind section;
};

cursor_line cursor_of(const lsp_server &s, const open_file &f, const json &params)
{
    cursor_line c;
    const text_position p = position_param(params);
    const size_t offset = offset_of(f.doc, p, s.encoding);
    c.line = position_of(f.doc, offset, s.encoding).line;
    c.text = line_text(f.doc, c.line);
    c.at = offset - f.doc.line_starts[static_cast<size_t>(c.line)];
    c.spans = argument_spans(c.text);
    const std::vector<argument_span> before = argument_spans(c.text.substr(0, c.at));
    const bool in_word = !before.empty() && before.back().end == c.at;
    c.argument = static_cast<int>(before.size()) - (in_word ? 1 : 0);
    c.word_start = in_word ? before.back().start : c.at;
    c.section = section_at(f.doc, c.line);
    return c;
}

std::string argument_text(const cursor_line &c, size_t k)
{
    return k < c.spans.size() ? std::string(c.text.substr(c.spans[k].start, c.spans[k].end - c.spans[k].start)) : "";
}

// The opcode of the line's mnemonic, -1 when it names none.
int opcode_of(const cursor_line &c)
{
    return c.spans.empty() ? -1 : find_opcode(argument_text(c, 0).c_str());
}

void add_item(json &items, const lsp_server &s, const open_file &f, const cursor_line &c, const std::string &label,
              int kind, const std::string &detail, const std::string &documentation = "",
              const std::string &insert = "")
{
    json item = {{"label", label},
                 {"kind", kind},
                 {"detail", detail},
                 {"textEdit",
                  {{"range", range_json(f.doc, c.line, c.word_start, c.at, s.encoding)},
                   {"newText", insert.empty() ? label : insert}}}};
    if (!documentation.empty()) item["documentation"] = {{"kind", "markdown"}, {"value", documentation}};
    items.push_back(std::move(item));
}

void first_word_items(json &items, const lsp_server &s, const open_file &f, const cursor_line &c)
{
    static const char *const directives[][2] = {{".data", "open the data section"},
                                                {".dend", "close the data section"},
                                                {".code", "open the code section"},
                                                {".cend", "close the code section"}};
    if (c.section == SECTION_NONE || (c.at > 0 && c.text[0] == '.')) {
        for (const auto &d : directives) add_item(items, s, f, c, d[0], ITEM_KEYWORD, d[1]);
        return;
    }
    if (c.section == SECTION_DATA) {
        static const U1 types[] = {BYTE, WORD, DOUBLEWORD, QUADWORD, DOUBLEFLOAT};
        static const char *const names[] = {"byte", "16-bit word", "32-bit double word", "64-bit quad word",
                                            "64-bit double float"};
        for (int i = 0; i < 5; i++)
            add_item(items, s, f, c, std::string(1, data_type_letter(types[i])), ITEM_KEYWORD,
                     std::string("declare a variable of ") + names[i] + " elements: letter, count, name");
        add_item(items, s, f, c, "@", ITEM_KEYWORD, "value line: @, offset (* for where the variable starts), values");
        for (const auto &d : directives) add_item(items, s, f, c, d[0], ITEM_KEYWORD, d[1]);
        return;
    }
    for (int op = 0; op < OPCODE_COUNT; op++)
        add_item(items, s, f, c, reinterpret_cast<const char *>(opcode[op].op), ITEM_FUNCTION,
                 instruction_signature(static_cast<U1>(op)), instruction_hover(static_cast<U1>(op)));
    // The definitions that jumps wait for.
    for (const asm_label &l : f.result.result.labels)
        if (l.line == 0 && l.name != ":") add_item(items, s, f, c, l.name, ITEM_REFERENCE, "used, not defined yet");
    for (const auto &d : directives) add_item(items, s, f, c, d[0], ITEM_KEYWORD, d[1]);
}

void operand_items(json &items, const lsp_server &s, const open_file &f, const cursor_line &c)
{
    const asm_result &r = f.result.result;
    // A label being typed is referenced by its own line: only that, it is not offered.
    const std::string typed(c.text.substr(c.word_start, c.at - c.word_start));
    if (c.section == SECTION_DATA) {
        if (c.argument == 1 && argument_text(c, 0) == "@")
            add_item(items, s, f, c, "*", ITEM_KEYWORD, "the offset where the variable starts");
        return;
    }
    const int op = opcode_of(c);
    if (c.section != SECTION_CODE || op < 0 || c.argument > opcode[op].args) return;
    switch (opcode[op].type[c.argument - 1]) {
    case ARG_DATA:
        for (const asm_variable &v : r.variables)
            add_item(items, s, f, c, v.name, ITEM_VARIABLE,
                     std::string(1, data_type_letter(v.type)) + " × " + std::to_string(v.count) + ", address " +
                         std::to_string(v.address));
        break;
    case ARG_CODE:
        for (const asm_label &l : r.labels)
            if (l.line > 0 || l.name != typed) add_item(items, s, f, c, l.name, ITEM_REFERENCE,
                     l.line > 0 ? "code position " + std::to_string(l.position) : "not defined");
        break;
    case ARG_BYTE:
        if (c.argument == 1)
            for (const service_table &table : service_tables)
                if (table.op == op)
                    for (int i = 0; i < table.count; i++)
                        add_item(items, s, f, c, std::to_string(table.entries[i].number), ITEM_ENUM_MEMBER,
                                 table.entries[i].name, table.entries[i].description);
        break;
    default: break;
    }
}

} // namespace

json completion(lsp_server &s, const json &params)
{
    const open_file &f = file_of(s, params);
    const cursor_line c = cursor_of(s, f, params);
    json items = json::array();
    if (!is_comment(c.text)) {
        if (c.argument == 0) first_word_items(items, s, f, c);
        else operand_items(items, s, f, c);
    }
    return {{"isIncomplete", false}, {"items", items}};
}

json signature_help(lsp_server &s, const json &params)
{
    const open_file &f = file_of(s, params);
    const cursor_line c = cursor_of(s, f, params);
    const int op = opcode_of(c);
    if (c.section != SECTION_CODE || is_comment(c.text) || op < 0 || c.argument == 0 || opcode[op].args == 0)
        return nullptr;
    const U1 code = static_cast<U1>(op);
    const std::string label = instruction_signature(code);
    json parameters = json::array();
    size_t from = label.find(' ') + 1;
    for (int k = 1; k <= opcode[op].args; k++) {
        const std::string name = operand_name(code, k);
        parameters.push_back({{"label", {from, from + name.size()}},
                              {"documentation", operand_kind_text(opcode[op].type[k - 1])}});
        from += name.size() + 2;
    }
    const int active = std::min(c.argument, static_cast<int>(opcode[op].args)) - 1;
    return {{"signatures",
             {{{"label", label},
               {"documentation", {{"kind", "markdown"}, {"value", opcode_description[op]}}},
               {"parameters", parameters}}}},
            {"activeSignature", 0},
            {"activeParameter", active}};
}
