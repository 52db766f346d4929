#include "lib-func/closest_name.h"
#include "lib-func/option_list.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

const char *const options[] = {"-C", "-S", "-q", "--quiet", "-J", "-T", "-P", "-args", "--help", "--version"};

TEST(ClosestName, SuggestsOnlyLikelySlips)
{
    struct { const char *word; const char *closest; } cases[] = {
        {"-j", "-J"},              // case only
        {"-Q", "-q"},
        {"--quite", "--quiet"},    // swapped neighbours
        {"--quiett", "--quiet"},   // one too many
        {"-arg", "-args"},         // one left out
        {"--hepl", "--help"},
        {"--verison", "--version"},
        {"--versoin", "--version"},
        {"-x", nullptr},           // a two-character word allows no edit
        {"-quiet", "--quiet"},
        {"--qu", nullptr},         // too far from every name
        {"", nullptr},
        {"--bounds", nullptr},
    };
    for (const auto &c : cases) {
        const char *found = closest_name(c.word, options, std::size(options));
        EXPECT_STREQ(found, c.closest) << c.word;
    }
    const char *tie[] = {"-ab", "-ba"};
    EXPECT_STREQ(closest_name("-aab", tie, 2), "-ab") << "the first of equally close names";
}

TEST(OptionList, WarningTextAndList)
{
    const option_help table[] = {{"-J", "-J", "native code"}, {"-C", "-C cores", "CPUs"}, {"--help", nullptr, nullptr}};
    EXPECT_EQ(unknown_option_text("-j", table), "unknown option '-j'; did you mean '-J'?");
    EXPECT_EQ(unknown_option_text("--hlep", table), "unknown option '--hlep'; did you mean '--help'?");
    EXPECT_EQ(unknown_option_text("-x", table), "unknown option '-x'");
    char buffer[256] = {};
    std::FILE *out = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(out, nullptr);
    print_option_list(out, table);
    std::fclose(out);
    EXPECT_STREQ(buffer, "options:\n  -J             native code\n  -C cores       CPUs\n");
}

} // namespace
