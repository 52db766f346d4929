/*
 * Runs the source pass: each line is read, cleaned of tabs and trailing commas, skipped if it
 * holds a comment, and otherwise sent to the data or code section. Which section is open is kept
 * in shared state, where directive lines set 1 for open and 2 for closed. A bad line is reported
 * and the pass goes on, so one run can show several errors. The checks on the last variable and on
 * open sections have to wait until the last line is read.
 */
#include "assembler/source_file.h"

#include "assembler/asm_state.h"
#include "assembler/code_section.h"
#include "assembler/data_section.h"
#include "assembler/diagnostics.h"
#include "assembler/listing.h"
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
    // Leading blanks do not count as text, so an indented comment draws no warning.
    const char *first = text + std::strspn(text, " ");
    if (first == comment) return;
    if (data_section == 1 || code_section == 1 || text[0] == '.')
        warn_at(linenum, "the whole line is skipped as a comment because it contains '//'");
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

S2 assemble_file(U1 *name)
{
    char *text = reinterpret_cast<char *>(name);
    if (std::strlen(text) > max_file_name) {
        std::printf("ERROR: filename too long!\n");
        return 1;
    }
    // Cuts at the first .w5asm inside the caller's own buffer, so the caller goes on with the bare
    // name.
    if (char *ext = std::strstr(text, ".w5asm")) *ext = 0;
    char file_name[max_file_name + 8];
    std::snprintf(file_name, sizeof file_name, "%s.w5asm", text);
    FILE *f = std::fopen(file_name, "rb");
    if (f == nullptr) {
        std::printf("ERROR: can't open assembly file '%s'!\n", file_name);
        return 1;
    }
    source_file_name = file_name;
    S2 error = 0;
    U1 line[line_buffer_size];
    while (fgets_uni(line, line_buffer_size, f) != nullptr) {
        convtabs(line);
        // Kept before the trailing commas are cut, so the listing still shows them.
        if (listing_wanted) keep_listing_line(line);
        strip_end_commas(line);
        if (searchstr(line, reinterpret_cast<const U1 *>("//"), 0, 0, 0) >= 0) {
            warn_if_text_before_comment(line);
        } else if (assemble_line(line)) {
            error = 1;
            std::printf("> %s", line);
        }
        // Counts skipped and faulty lines too, or later messages would name the wrong line.
        linenum++;
    }
    // A read error (the name of a directory, a failing disk) is no end of file.
    if (std::ferror(f)) {
        // Flushing first keeps earlier messages on standard output ahead of this one when both
        // streams go to one place.
        std::fflush(stdout);
        std::fprintf(stderr, "%s: error: can't read the source file: %s\n", file_name, std::strerror(errno));
        error = 1;
    }
    std::fclose(f);
    check_last_variable();
    warn_if_section_open();
    return error;
}
