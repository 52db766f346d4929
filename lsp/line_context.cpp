#include "lsp/line_context.h"

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

} // namespace

section_kind section_at(const document &d, S8 line)
{
    bool data = false, code = false;
    for (S8 i = 0; i < line; i++) {
        const std::string_view text = line_text(d, i);
        if (text.size() < 5 || text[0] != '.') continue;
        const std::string_view word = text.substr(1, 4);
        if (word == "data") data = true;
        else if (word == "dend") data = false;
        else if (word == "code") code = true;
        else if (word == "cend") code = false;
    }
    return data ? SECTION_DATA : code ? SECTION_CODE : SECTION_NONE;
}

std::vector<argument_span> argument_spans(std::string_view line)
{
    std::vector<argument_span> spans;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_separator(line[i])) i++;
        if (i >= line.size()) break;
        const size_t start = i;
        if (line[i] == '"') {
            i++;
            while (i < line.size() && line[i] != '"') i++;
            if (i < line.size()) i++;
        } else {
            while (i < line.size() && !is_separator(line[i])) i++;
        }
        spans.push_back({start, i});
    }
    return spans;
}

bool is_comment(std::string_view line)
{
    return line.find("//") != std::string_view::npos;
}
