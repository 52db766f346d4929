#include "build-tool/list_parser.h"

#include "build-tool/makefile_data.h"
#include "build-tool/output.h"
#include "build-tool/value_reader.h"

#include <cstdint>
#include <cstdio>

namespace {
struct list_def {
    const char *key;
    const char *running;
    const char *no_assign;
    const char *report;
    std::string *slots;
    S4 *ind;
    S2 *line_count;
};

const list_def lists[] = {
    {"sources", "sources parser running...\n", "syntax ERROR: no assign found for sources!\n",
     "source: '%s'\n", parsed_line.sources, &parsed_line.sources_ind, &sources_line},
    {"includes", "includes parser running...\n", "syntax ERROR: no assign found for includes!\n",
     "include: '%s'\n", parsed_line.includes, &parsed_line.includes_ind, &includes_line},
    {"objects", "objects parser running...\n", "syntax ERROR: no assign found for objects!\n",
     "object: '%s'\n", parsed_line.objects, &parsed_line.objects_ind, &objects_line},
};

S2 parse_list(const list_def &list, const std::string &line, S8 key)
{
    report("%s", list.running);
    // The counter stops at INT16_MAX so that a very long list can't overflow it; only 0, 1 and
    // more than 1 make a difference.
    if (*list.line_count < INT16_MAX) (*list.line_count)++;
    const bool first_line = *list.line_count == 1;
    S8 start = 0;
    if (first_line) {
        S8 eq = search_char(line, '=', key);
        if (eq < 0) {
            std::printf("%s", list.no_assign);
            return 1;
        }
        start = eq + 1;
    }
    std::string item;
    while (true) {
        // A failed read is an error only on the line with the key; on a continuation line the test
        // for an empty item decides.
        if (get_assign(line, item, value_limit, start) != 0 && first_line) {
            std::printf("syntax ERROR: can't get assign string!\n");
            return 1;
        }
        if (item.empty()) {
            // An empty item ends the list; it never takes a slot.
            *list.line_count = 0;
            return 0;
        }
        // Past the last slot every further item replaces the last one.
        if (*list.ind < list_slots - 1) (*list.ind)++;
        list.slots[*list.ind] = item;
        report(list.report, item.c_str());
        S8 comma = search_char(line, ',', start);
        if (comma < 0) return 0;
        start = comma + 1;
    }
}
} // namespace

std::vector<std::string> list_keys()
{
    std::vector<std::string> keys;
    for (const list_def &list : lists) keys.push_back(list.key);
    return keys;
}

void close_lists()
{
    // Has to run before a line with '=' is parsed: with a counter still above 0, parse_list would
    // read from the line's start instead of after the '='.
    for (const list_def &list : lists) *list.line_count = 0;
}

S2 parse_lists(const std::string &line)
{
    for (const list_def &list : lists) {
        std::string::size_type key = line.find(list.key);
        if (key == std::string::npos && *list.line_count == 0) continue;
        if (parse_list(list, line, key == std::string::npos ? 0 : static_cast<S8>(key)) != 0) return 1;
    }
    return 0;
}
