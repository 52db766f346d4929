#include "assembler/source_file.h"

#include "assembler/asm_state.h"
#include "assembler/code_section.h"
#include "assembler/data_section.h"
#include "assembler/diagnostics.h"
#include "lib-func/line_reader.h"
#include "lib-func/string.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Four characters after the dot decide, so .database and .codes count as .data and .code.
bool is_directive(const U1 *line, const char *word)
{
    return std::strncmp(reinterpret_cast<const char *>(line) + 1, word, 4) == 0;
}

// Sets the section states for a directive line; false for any other line.
bool handle_directive(const U1 *line)
{
    if (line[0] != '.') return false;
    if (is_directive(line, "data")) {
        data_section = 1;
        data_section_line = linenum;
    } else if (is_directive(line, "code")) {
        code_section = 1;
        code_section_line = linenum;
    }
    else if (is_directive(line, "dend")) data_section = 2;
    else if (is_directive(line, "cend")) code_section = 2;
    else return false;
    return true;
}
// A line with "//" is a comment as a whole; text before the "//" in a section
// (or a directive) is skipped with it, which is worth pointing out.
void warn_if_text_before_comment(const U1 *line)
{
    const char *text = reinterpret_cast<const char *>(line);
    const char *comment = std::strstr(text, "//");
    const char *first = text + std::strspn(text, " ");
    if (comment == nullptr || first == comment) return;
    if (data_section == 1 || code_section == 1 || text[0] == '.')
        report_at(asm_severity::warning, linenum, comment - text + 1, comment - text + 3,
                  "the whole line is skipped as a comment because it contains '//'");
}

// Keeps a line as read (after tab cleaning), without its line end.
void keep_line(const U1 *line)
{
    std::string text(reinterpret_cast<const char *>(line));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    current_result->lines.push_back(std::move(text));
}

void warn_if_section_open()
{
    if (data_section == 1) warn_at(data_section_line, "'.data' is not closed with '.dend'");
    if (code_section == 1) warn_at(code_section_line, "'.code' is not closed with '.cend'");
}
} // namespace

S2 assemble_line(const U1 *line)
{
    if (strlen_safe(line, line_buffer_size) == 0) return 0;
    if (handle_directive(line)) return 0;
    if (data_section == 1) {
        bool list_line;
        if (assemble_data_line(line, list_line)) return 1;
        // When list_line is false the line goes on to the code section, which may be open at the
        // same time.
        if (list_line) return 0;
    }
    if (code_section == 1) return assemble_code_line(line);
    return 0;
}

S2 assemble_text(std::string_view text)
{
    S2 error = 0;
    // The line reader takes a stream; an empty text has no lines.
    FILE *f = text.empty() ? nullptr : fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (!text.empty() && f == nullptr) {
        error_at(0, "can't read the source text: %s", std::strerror(errno));
        return 1;
    }
    U1 line[line_buffer_size];
    while (f != nullptr && fgets_uni(line, line_buffer_size, f) != nullptr) {
        convtabs(line);
        if (current_input->keep_lines) keep_line(line);
        strip_end_commas(line);
        if (searchstr(line, reinterpret_cast<const U1 *>("//"), 0, 0, 0) >= 0) {
            warn_if_text_before_comment(line);
        } else if (assemble_line(line)) {
            error = 1;
            print_out("> %s", line);
        }
        linenum++;
    }
    if (f != nullptr) std::fclose(f);
    check_last_variable();
    warn_if_section_open();
    return error;
}
