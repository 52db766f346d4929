#include "lsp/features.h"
#include "lsp/protocol_json.h"
#include "lsp/symbol_at.h"
#include "format/data_types.h"

#include <algorithm>

namespace {

constexpr int SYMBOL_FUNCTION = 12;
constexpr int SYMBOL_VARIABLE = 13;
constexpr size_t max_label_name = 62;
constexpr size_t max_variable_name = 511;

const std::string &uri_of(const json &params)
{
    return params.at("textDocument").at("uri").get_ref<const std::string &>();
}

// The symbol (variable or label) at the request's position, or kind TARGET_NONE.
target symbol_at(const lsp_server &s, const open_file &f, const json &params)
{
    const target t = target_at(f.result, offset_of(f.doc, position_param(params), s.encoding));
    return t.kind == TARGET_VARIABLE || t.kind == TARGET_LABEL ? t : target{};
}

// Where a symbol is declared or defined: its name's line and columns; line 0 when it is not.
void declaration_of(const asm_result &r, const target &t, S8 &line, S8 &column, S8 &end_column)
{
    if (t.kind == TARGET_VARIABLE) {
        const asm_variable &v = r.variables[static_cast<size_t>(t.index)];
        line = v.line, column = v.column, end_column = v.end_column;
    } else {
        const asm_label &l = r.labels[static_cast<size_t>(t.index)];
        line = l.line, column = l.column, end_column = l.end_column;
    }
}

json location_json(const std::string &uri, json range)
{
    return {{"uri", uri}, {"range", std::move(range)}};
}

// The ranges of a symbol's declaration (when asked for and known) and of all its uses, in line order.
std::vector<json> symbol_ranges(const lsp_server &s, const open_file &f, const target &t, bool with_declaration)
{
    const asm_result &r = f.result.result;
    std::vector<json> ranges;
    S8 line = 0, column = 0, end_column = 0;
    declaration_of(r, t, line, column, end_column);
    if (with_declaration && line > 0) ranges.push_back(assembler_range_json(f, line, column, end_column, s.encoding));
    const asm_symbol kind = t.kind == TARGET_VARIABLE ? asm_symbol::variable : asm_symbol::label;
    for (const asm_reference &ref : r.references)
        if (ref.kind == kind && ref.index == t.index)
            ranges.push_back(assembler_range_json(f, ref.line, ref.column, ref.end_column, s.encoding));
    return ranges;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '"'; }

// The new name as the source must write it (a label with its colon), or a request_error.
std::string checked_new_name(const asm_result &r, const target &t, std::string name)
{
    if (t.kind == TARGET_LABEL && (name.empty() || name[0] != ':')) name.insert(name.begin(), ':');
    const bool label = t.kind == TARGET_LABEL;
    if (name.empty() || name == ":" || std::any_of(name.begin(), name.end(), is_separator) ||
        name.find("//") != std::string::npos || name.find('\n') != std::string::npos ||
        name.find('\r') != std::string::npos || (!label && (name[0] == ':' || name[0] == '@' || name[0] == '.')))
        throw request_error{REQUEST_FAILED, "'" + name + "' cannot name a " + (label ? "label" : "variable")};
    if (name.size() > (label ? max_label_name : max_variable_name))
        throw request_error{REQUEST_FAILED, "'" + name + "' is longer than " +
                                                std::to_string(label ? max_label_name : max_variable_name) +
                                                " characters"};
    const bool taken = label ? std::any_of(r.labels.begin(), r.labels.end(), [&](const asm_label &l) { return l.name == name; })
                             : std::any_of(r.variables.begin(), r.variables.end(),
                                           [&](const asm_variable &v) { return v.name == name; });
    if (taken) throw request_error{REQUEST_FAILED, "'" + name + "' is taken already"};
    return name;
}

json symbol_json(const open_file &f, position_encoding encoding, const std::string &name, int kind,
                 const std::string &detail, S8 line, S8 column, S8 end_column)
{
    return {{"name", name},
            {"kind", kind},
            {"detail", detail},
            {"range", assembler_range_json(f, line, 0, 0, encoding)},
            {"selectionRange", assembler_range_json(f, line, column, end_column, encoding)}};
}

} // namespace

json definition(lsp_server &s, const json &params)
{
    const open_file &f = file_of(s, params);
    const target t = symbol_at(s, f, params);
    if (t.kind == TARGET_NONE) return nullptr;
    S8 line = 0, column = 0, end_column = 0;
    declaration_of(f.result.result, t, line, column, end_column);
    if (line == 0) return nullptr;
    return location_json(uri_of(params), assembler_range_json(f, line, column, end_column, s.encoding));
}

json references(lsp_server &s, const json &params)
{
    const open_file &f = file_of(s, params);
    const target t = symbol_at(s, f, params);
    if (t.kind == TARGET_NONE) return nullptr;
    bool with_declaration = false;
    if (params.contains("context")) with_declaration = params["context"].value("includeDeclaration", false);
    json list = json::array();
    for (json &range : symbol_ranges(s, f, t, with_declaration)) list.push_back(location_json(uri_of(params), std::move(range)));
    return list;
}

json prepare_rename(lsp_server &s, const json &params)
{
    const open_file &f = file_of(s, params);
    const target t = symbol_at(s, f, params);
    if (t.kind == TARGET_NONE) return nullptr;
    return {{"range", assembler_range_json(f, t.line, t.column, t.end_column, s.encoding)},
            {"placeholder", std::string(assembler_text(f, t.line, t.column, t.end_column))}};
}

json rename(lsp_server &s, const json &params)
{
    const open_file &f = file_of(s, params);
    const target t = symbol_at(s, f, params);
    if (t.kind == TARGET_NONE) throw request_error{REQUEST_FAILED, "no variable or label here"};
    const std::string name = checked_new_name(f.result.result, t, params.at("newName").get<std::string>());
    json edits = json::array();
    for (json &range : symbol_ranges(s, f, t, true)) edits.push_back({{"range", std::move(range)}, {"newText", name}});
    return {{"changes", {{uri_of(params), edits}}}};
}

json document_symbols(lsp_server &s, const json &params)
{
    const open_file &f = file_of(s, params);
    const asm_result &r = f.result.result;
    struct entry {
        S8 line;
        json symbol;
    };
    std::vector<entry> entries;
    for (const asm_variable &v : r.variables)
        if (v.line > 0)
            entries.push_back({v.line, symbol_json(f, s.encoding, v.name, SYMBOL_VARIABLE,
                                                   std::string(1, data_type_letter(v.type)) + " × " +
                                                       std::to_string(v.count) + ", address " +
                                                       std::to_string(v.address) + ", " + std::to_string(v.size) +
                                                       " bytes",
                                                   v.line, v.column, v.end_column)});
    for (const asm_label &l : r.labels)
        if (l.line > 0)
            entries.push_back({l.line, symbol_json(f, s.encoding, l.name, SYMBOL_FUNCTION,
                                                   "code position " + std::to_string(l.position), l.line, l.column,
                                                   l.end_column)});
    std::stable_sort(entries.begin(), entries.end(), [](const entry &a, const entry &b) { return a.line < b.line; });
    json list = json::array();
    for (entry &e : entries) list.push_back(std::move(e.symbol));
    return list;
}
