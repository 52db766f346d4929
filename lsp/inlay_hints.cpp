#include "lsp/features.h"
#include "lsp/protocol_json.h"

namespace {

enum : int { HINT_TYPE = 1 };

// The hint after the text at an assembler line's columns, when that falls within [first, last] editor lines.
void add_hint(json &hints, const open_file &f, position_encoding encoding, S8 line, S8 column, S8 end_column,
              S8 first, S8 last, const std::string &label, const std::string &tooltip)
{
    const json range = assembler_range_json(f, line, column, end_column, encoding);
    const S8 at = range["end"]["line"].get<S8>();
    if (at < first || at > last) return;
    hints.push_back({{"position", range["end"]}, {"label", label}, {"kind", HINT_TYPE}, {"paddingLeft", true},
                     {"tooltip", tooltip}});
}

} // namespace

json inlay_hints(lsp_server &s, const json &params)
{
    const open_file &f = file_of(s, params);
    const json &range = params.at("range");
    const S8 first = integer_of(range.at("start").at("line")), last = integer_of(range.at("end").at("line"));
    const asm_result &r = f.result.result;
    json hints = json::array();
    for (const asm_star &star : r.stars) {
        const bool known = star.variable >= 0 && static_cast<size_t>(star.variable) < r.variables.size();
        const std::string name = known ? r.variables[static_cast<size_t>(star.variable)].name : "";
        add_hint(hints, f, s.encoding, star.line, star.column, star.column + 1, first, last,
                 std::string("= ").append(std::to_string(star.value)),
                 star.count ? "the element count of " + name : "the offset where " + name + " starts");
    }
    for (const asm_label &l : r.labels)
        if (l.line > 0)
            add_hint(hints, f, s.encoding, l.line, l.column, l.end_column, first, last,
                     std::string("@").append(std::to_string(l.position)), "the code position of " + l.name);
    return hints;
}
