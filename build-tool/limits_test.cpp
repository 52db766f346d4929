// The makefile lists at their capacity of 100 items.
#include "build-tool/makefile_data.h"
#include "build-tool/parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// "\"<prefix>from\", ..., \"<prefix>to-1\"": quoted names joined by commas.
std::string quoted_items(const std::string &prefix, int from, int to)
{
    std::string line;
    // The separator goes in front of an item, so from 0 to 2 with prefix f gives "f0", "f1" and no
    // comma at the end, which would close the list.
    for (int i = from; i < to; i++) line += (i > from ? ", \"" : "\"") + prefix + std::to_string(i) + "\"";
    return line;
}

TEST(MakefileLimits, ItemsPastTheHundredthReplaceTheLastSlot)
{
    struct list_case {
        const char *key;
        const std::string *slots;
        const S4 *ind;
    };
    // The pointers stay good across init_parser_state, which assigns to parsed_line in place.
    const list_case cases[] = {
        {"sources", parsed_line.sources, &parsed_line.sources_ind},
        {"includes", parsed_line.includes, &parsed_line.includes_ind},
        {"objects", parsed_line.objects, &parsed_line.objects_ind},
    };
    for (const list_case &c : cases) {
        init_parser_state();
        testing::internal::CaptureStdout();
        // 105 items: 60 on the key's line, 45 on a continuation line.
        S2 first = parse_line(std::string(c.key) + " = " + quoted_items("f", 0, 60));
        // With neither a key nor '=', this line reaches the list only because the first call left
        // it open.
        S2 second = parse_line(quoted_items("f", 60, 105));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(first, 0) << c.key;
        ASSERT_EQ(second, 0) << c.key;
        EXPECT_EQ(*c.ind, list_slots - 1) << c.key;
        EXPECT_EQ(c.slots[0], "f0") << c.key;
        EXPECT_EQ(c.slots[98], "f98") << c.key;
        // f0 to f99 fill the slots; f100 to f104 then overwrite slot 99 in turn, so f104 remains.
        EXPECT_EQ(c.slots[99], "f104") << c.key;
    }
}
} // namespace
