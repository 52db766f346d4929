#include "lsp/document.h"

#include <algorithm>

namespace {

void index_lines(document &d)
{
    d.line_starts.assign(1, 0);
    const std::string &t = d.text;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') i++;
        if (t[i] == '\n' || t[i] == '\r') d.line_starts.push_back(i + 1);
    }
}

// Length of the UTF-8 sequence that starts with byte b; a stray byte counts alone.
size_t sequence_length(unsigned char b)
{
    return b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

} // namespace

void set_text(document &d, std::string text)
{
    d.text = std::move(text);
    index_lines(d);
}

std::string_view line_text(const document &d, S8 line)
{
    if (line < 0 || static_cast<size_t>(line) >= d.line_starts.size()) return {};
    const size_t start = d.line_starts[static_cast<size_t>(line)];
    size_t end = static_cast<size_t>(line) + 1 < d.line_starts.size() ? d.line_starts[static_cast<size_t>(line) + 1]
                                                                       : d.text.size();
    while (end > start && (d.text[end - 1] == '\n' || d.text[end - 1] == '\r')) end--;
    return std::string_view(d.text).substr(start, end - start);
}

S8 characters_in(std::string_view s, position_encoding encoding)
{
    if (encoding == POSITIONS_UTF8) return static_cast<S8>(s.size());
    S8 units = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t n = sequence_length(static_cast<unsigned char>(s[i]));
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

size_t offset_of(const document &d, text_position p, position_encoding encoding)
{
    if (p.line < 0) return 0;
    if (static_cast<size_t>(p.line) >= d.line_starts.size()) return d.text.size();
    const std::string_view line = line_text(d, p.line);
    const size_t start = d.line_starts[static_cast<size_t>(p.line)];
    if (encoding == POSITIONS_UTF8)
        return start + std::min(line.size(), static_cast<size_t>(std::max<S8>(p.character, 0)));
    S8 units = 0;
    size_t i = 0;
    while (i < line.size() && units < p.character) {
        const size_t n = sequence_length(static_cast<unsigned char>(line[i]));
        units += n == 4 ? 2 : 1;
        i = std::min(i + n, line.size());
    }
    return start + i;
}

text_position position_of(const document &d, size_t offset, position_encoding encoding)
{
    offset = std::min(offset, d.text.size());
    const auto after = std::upper_bound(d.line_starts.begin(), d.line_starts.end(), offset);
    const S8 line = static_cast<S8>(after - d.line_starts.begin()) - 1;
    const size_t start = d.line_starts[static_cast<size_t>(line)];
    const std::string_view text = line_text(d, line);
    const size_t within = std::min(offset - start, text.size());
    return {line, characters_in(text.substr(0, within), encoding)};
}

void replace_range(document &d, text_position start, text_position end, std::string_view with,
                   position_encoding encoding)
{
    size_t from = offset_of(d, start, encoding), to = offset_of(d, end, encoding);
    if (to < from) std::swap(from, to);
    d.text.replace(from, to - from, with);
    index_lines(d);
}
