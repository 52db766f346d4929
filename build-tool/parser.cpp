#include "build-tool/parser.h"

#include "build-tool/block_line.h"
#include "build-tool/key_warning.h"
#include "build-tool/list_parser.h"
#include "build-tool/makefile_data.h"
#include "build-tool/single_values.h"
#include "build-tool/value_reader.h"
#include "lib-func/line_reader.h"
#include "lib-func/string.h"

#include <cstdio>

namespace {
// convtabs handles at most 512 characters at a time, so a longer line is
// converted piece by piece.
void tabs_to_spaces(U1 *line, S8 len)
{
    const S8 piece = 512;
    for (S8 pos = 0; pos < len; pos += piece) {
        S8 end = pos + piece < len ? pos + piece : len;
        // The byte at the cut gives way to a NUL for the call and is then put back. A line of 1000
        // bytes is converted as bytes 0 to 511 and 512 to 999.
        U1 kept = line[end];
        line[end] = 0;
        convtabs(line + pos);
        line[end] = kept;
    }
}
} // namespace

S2 parse_line(const std::string &line)
{
    if (!line.empty() && line[0] == '#') return 0;
    S8 open = search_char(line, '[', 0);
    // A '[' anywhere makes this a block line, so the list, value and strip checks below don't see
    // it.
    if (open >= 0) return parse_block_line(line, open);
    // Must precede parse_lists, so that a list key on this line starts its list afresh.
    if (line.find('=') != std::string::npos) close_lists();
    if (parse_lists(line) != 0) return 1;
    if (parse_single_values(line) != 0) return 1;
    if (line.find("strip") != std::string::npos) parsed_line.strip_flag = 1;
    return 0;
}

S2 parse_makefile(const char *name)
{
    FILE *f = std::fopen(name, "r");
    if (f == nullptr) {
        std::printf("ERROR: can't open makefile: '%s'\n", name);
        return 1;
    }
    // One byte more than a line may fill shows a line that is too long.
    U1 buf[makefile_line + 1];
    for (S8 number = 1; fgets_uni(buf, makefile_line + 1, f) != nullptr; number++) {
        S8 len = strlen_safe(buf, makefile_line + 1);
        tabs_to_spaces(buf, len);
        std::string line(reinterpret_cast<const char *>(buf), static_cast<std::string::size_type>(len));
        remove_newline(line);
        bool too_long = static_cast<S8>(line.size()) > makefile_line - 2;
        if (too_long) {
            std::fprintf(stderr, "%s:%lli: error: line longer than %lli characters\n", name,
                         static_cast<long long>(number), static_cast<long long>(makefile_line - 2));
        }
        if (too_long || parse_line(line) != 0) {
            std::printf("ERROR parsing makefile '%s'\n", name);
            std::fclose(f);
            return 1;
        }
        warn_unknown_key(name, number, line);
    }
    std::fclose(f);
    return 0;
}
