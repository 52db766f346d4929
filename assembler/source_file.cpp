#include "assembler/source_file.h"

#include "assembler/asm_state.h"
#include "assembler/code_section.h"
#include "assembler/data_section.h"
#include "lib-func/line_reader.h"
#include "lib-func/string.h"

#include <cstdio>
#include <cstring>

namespace {
bool is_directive(const U1 *line, const char *word)
{
    return std::strncmp(reinterpret_cast<const char *>(line) + 1, word, 4) == 0;
}

// Sets the section states for a directive line; false for any other line.
bool handle_directive(const U1 *line)
{
    if (line[0] != '.') return false;
    if (is_directive(line, "data")) data_section = 1;
    else if (is_directive(line, "code")) code_section = 1;
    else if (is_directive(line, "dend")) data_section = 2;
    else if (is_directive(line, "cend")) code_section = 2;
    else return false;
    return true;
}
} // namespace

S2 assemble_line(const U1 *line)
{
    if (strlen_safe(line, line_buffer_size) == 0) return 0;
    if (handle_directive(line)) return 0;
    if (data_section == 1) {
        bool list_line;
        if (assemble_data_line(line, list_line)) return 1;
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
    if (char *ext = std::strstr(text, ".w5asm")) *ext = 0;
    char file_name[max_file_name + 8];
    std::snprintf(file_name, sizeof file_name, "%s.w5asm", text);
    FILE *f = std::fopen(file_name, "rb");
    if (f == nullptr) {
        std::printf("ERROR: can't open assembly file '%s'!\n", file_name);
        return 1;
    }
    S2 error = 0;
    U1 line[line_buffer_size];
    while (fgets_uni(line, line_buffer_size, f) != nullptr) {
        convtabs(line);
        strip_end_commas(line);
        if (searchstr(line, reinterpret_cast<const U1 *>("//"), 0, 0, 0) < 0 && assemble_line(line)) {
            error = 1;
            std::printf("> %s", line);
        }
        linenum++;
    }
    std::fclose(f);
    return error;
}
