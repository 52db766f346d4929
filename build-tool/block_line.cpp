/*
 * Reads one bracketed line into the shared parsed_line. The line is searched for the type and
 * build words first, and a name is then handed to read_name, whose result ends the parse. A field
 * that is already set keeps its value, so a conflicting word fails even when the two stand on
 * different lines.
 */
#include "build-tool/block_line.h"

#include "build-tool/makefile_data.h"
#include "build-tool/output.h"
#include "build-tool/value_reader.h"

#include <cstdio>

namespace {
bool has(const std::string &line, const char *word)
{
    // A plain substring test: the word counts wherever it stands in the line, not only as a
    // separate word.
    return line.find(word) != std::string::npos;
}

// Sets a two-valued field; 1 when the other value was set before.
S2 set_exclusive(U1 &field, U1 value, const char *message)
{
    // Zero means not set yet. Repeating a value is accepted: 1 then 1 passes, 1 then 2 fails.
    if (field != 0 && field != value) {
        std::printf("%s", message);
        return 1;
    }
    field = value;
    return 0;
}

S2 read_name(const std::string &line)
{
    S8 eq = search_char(line, '=', static_cast<S8>(line.find("name")));
    if (eq < 0) {
        std::printf("syntax ERROR: no assign found for name!\n");
        return 1;
    }
    if (get_assign(line, parsed_line.target_name, value_limit, eq + 1) != 0) {
        std::printf("syntax ERROR: can't get assign string!\n");
        return 1;
    }
    report("name = '%s'\n", parsed_line.target_name.c_str());
    return 0;
}
} // namespace

S2 parse_block_line(const std::string &line, S8 open)
{
    S8 close = search_char(line, ']', open);
    if (close < 0) {
        std::printf("syntax ERROR no block close found!\n");
        return 1;
    }
    // In a line of 8 characters the bracket must be at index 7, so even a trailing space is
    // rejected.
    if (close != static_cast<S8>(line.size()) - 1) {
        std::printf("syntax ERROR block close not at end of line!\n");
        return 1;
    }
    const char *type_clash = "syntax ERROR: type must be one of executable OR library!\n";
    const char *build_clash = "syntax ERROR: buildtype must be one of static OR shared!\n";
    if (has(line, "executable") && set_exclusive(parsed_line.target_type, 1, type_clash) != 0) return 1;
    if (has(line, "library") && set_exclusive(parsed_line.target_type, 2, type_clash) != 0) return 1;
    if (has(line, "static") && set_exclusive(parsed_line.build_type, 1, build_clash) != 0) return 1;
    if (has(line, "shared") && set_exclusive(parsed_line.build_type, 2, build_clash) != 0) return 1;
    if (has(line, "name")) return read_name(line);
    return 0;
}
