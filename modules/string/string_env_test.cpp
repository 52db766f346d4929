/*
 * Sets and reads environment variables through the module, comparing its answers with the real
 * environment. The module runs inside the test process, so both sides see the same variables.
 */
#include "modules/string/string_test_fixture.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>

namespace {

TEST_F(StringModule, SetAndGetEnv)
{
    unsetenv("W5_STRING_TEST");
    S8 name = put("W5_STRING_TEST"), dest = put("", 20);
    ASSERT_TRUE(call("get_env", {name, dest}));
    EXPECT_EQ(text(dest), "");
    // An unset variable reads as an empty string, for which just the terminator is written.
    EXPECT_EQ(byte(dest + 1), 'Z');
    ASSERT_TRUE(call("set_env", {name, put("one")}));
    EXPECT_EQ(h.pop_int(), 0);
    ASSERT_TRUE(call("set_env", {name, put("two words")}));
    EXPECT_EQ(h.pop_int(), 0);
    EXPECT_STREQ(std::getenv("W5_STRING_TEST"), "two words");
    ASSERT_TRUE(call("get_env", {name, dest}));
    EXPECT_EQ(text(dest), "two words");
    EXPECT_EQ(h.depth(), 0u);
    unsetenv("W5_STRING_TEST");
}

TEST_F(StringModule, SetEnvRefusals)
{
    temp_dir home;
    setenv("HOME", home.path.c_str(), 1);
    // HOME is refused by the module's own comparison, the empty name and "A=B" by setenv. The call
    // itself succeeds each time and pushes -1.
    for (const char *bad : {"HOME", "", "A=B"}) {
        ASSERT_TRUE(call("set_env", {put(bad), put("/elsewhere")}));
        EXPECT_EQ(h.pop_int(), -1) << bad;
    }
    EXPECT_EQ(std::string(std::getenv("HOME")), home.path);
}

TEST_F(StringModule, GetEnvCutsLongValuesAt512)
{
    setenv("W5_STRING_LONG", std::string(600, 'v').c_str(), 1);
    S8 dest = buffer(600);
    ASSERT_TRUE(call("get_env", {put("W5_STRING_LONG"), dest}));
    EXPECT_EQ(text(dest), std::string(512, 'v'));
    // 512 characters fill offsets 0 to 511 and the terminator sits at 512, so 513 is the first
    // untouched byte.
    EXPECT_EQ(byte(dest + 513), 'Z');
    unsetenv("W5_STRING_LONG");
}

} // namespace
