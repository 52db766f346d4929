// The helper layer of w5module.h: the example module of the header's opening
// comment (compiled from the header as C and as C++) and the test module,
// called directly and run by the VM.
#include "tests/support/module_harness.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "w5module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

class HeaderExample : public testing::TestWithParam<const char *> {};

TEST_P(HeaderExample, FunctionsWorkAndFailAsDocumented)
{
    module_harness m(GetParam());
    m.push_int(2);
    m.push_int(40);
    ASSERT_TRUE(m.call("add_int")) << m.out;
    EXPECT_EQ(m.pop_int(), 42);
    EXPECT_EQ(m.depth(), 0u);

    m.put_string(100, "make it loud");
    m.push_int(100);
    ASSERT_TRUE(m.call("upper_string"));
    EXPECT_EQ(m.string_at(100), "MAKE IT LOUD");

    m.push_int(20);
    ASSERT_TRUE(m.call("factorial"));
    EXPECT_EQ(m.pop_int(), 2432902008176640000);
    m.push_int(21);
    EXPECT_FALSE(m.call("factorial"));
    EXPECT_EQ(m.out, "factorial: ERROR: 21 out of range 0 to 20!\n");
}

TEST_P(HeaderExample, ARefusedPopIsReportedOnce)
{
    module_harness m(GetParam());
    for (int values = 0; values < 2; values++) {
        EXPECT_FALSE(m.call("add_int"));
        EXPECT_EQ(m.out, "add_int: ERROR: stack corrupt!\n");
        m.push_int(1);
    }
    module_harness empty(GetParam());
    EXPECT_FALSE(empty.call("upper_string"));
    EXPECT_EQ(empty.out, "upper_string: ERROR: stack corrupt!\n");
    EXPECT_EQ(empty.err, "");
}

TEST_P(HeaderExample, StringsThatDoNotEndInsideDataMemoryAreRefused)
{
    // The last byte of data memory lies above the stack: pushes leave it alone.
    module_harness m(GetParam(), 64);
    const S8 size = static_cast<S8>(m.data.size());
    m.data[size - 1] = 0;
    m.push_int(size - 1);
    ASSERT_TRUE(m.call("upper_string")) << m.err;

    m.data[size - 1] = 'y';
    for (S8 offset : {size - 1, size, S8{-1}, INT64_MIN}) {
        m.push_int(offset);
        EXPECT_FALSE(m.call("upper_string")) << offset;
        EXPECT_EQ(m.out, "");
        EXPECT_NE(m.err.find("upper_string: ERROR: data memory access out of range"), std::string::npos) << m.err;
    }
    EXPECT_EQ(m.data[size - 1], 'y');
}

// A direct function's description names its form, its C function (which
// does the work of the module function) and the module function.
TEST_P(HeaderExample, DirectFunctionIsDescribed)
{
    module_harness m(GetParam());  // keeps the library open
    void *library = dlopen(build_path(GetParam()).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const auto *description = static_cast<const w5_direct_description *>(dlsym(library, "w5_direct_add_int"));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->version, W5_DIRECT_VERSION);
    EXPECT_STREQ(description->form, "ii>i");
    EXPECT_EQ(reinterpret_cast<void *>(description->module_function), dlsym(library, "add_int"));
    EXPECT_EQ(reinterpret_cast<S8 (*)(S8, S8)>(description->function)(40, 2), 42);
    EXPECT_EQ(dlsym(library, "w5_direct_upper_string"), nullptr);
    dlclose(library);
}

INSTANTIATE_TEST_SUITE_P(CAndCxx, HeaderExample, testing::Values("w5headerexample_c.so", "w5headerexample_cxx.so"));

TEST(ModuleHelpers, ByteRangesEndAtTheEndOfDataMemory)
{
    module_harness m("w5testmod.so", 64);
    const S8 size = static_cast<S8>(m.data.size());
    m.data[size - 1] = 5;
    m.data[0] = 1;
    struct range_case {
        S8 offset, length;
        bool inside;
    };
    const range_case cases[] = {
        {0, size, true},          {size - 1, 1, true},      {size, 0, true},           {size - 1, 2, false},
        {size, 1, false},         {-1, 1, false},           {0, -1, false},            {1, INT64_MAX, false},
        {INT64_MAX, 1, false},    {INT64_MIN, 0, false},
    };
    for (const range_case &c : cases) {
        m.push_int(c.offset);
        m.push_int(c.length);
        EXPECT_EQ(m.call("sum_bytes"), c.inside) << c.offset << " " << c.length << " " << m.err;
        if (c.inside) {
            const S8 sum = m.pop_int();
            if (c.offset == size - 1) {
                EXPECT_EQ(sum, 5);
            }
            EXPECT_EQ(m.err, "");
        } else {
            EXPECT_EQ(m.err, "sum_bytes: ERROR: data memory access out of range: " + std::to_string(c.length) +
                                 " bytes at offset " + std::to_string(c.offset) + ", data memory has " +
                                 std::to_string(size) + " bytes!\n");
        }
    }
}

TEST(ModuleHelpers, ARefusedPushIsReported)
{
    module_harness m("w5testmod.so", 64, 8); // 7 bytes of stack: no room for an integer
    EXPECT_FALSE(m.call("count_calls"));
    EXPECT_EQ(m.out, "count_calls: ERROR: stack corrupt!\n");
}

TEST(ModuleHelpers, WithoutADataMemorySizeNothingIsChecked)
{
    // A VM that does not tell the size leaves it 0: the module works as modules did before.
    module_harness m("w5testmod.so", 64);
    void *library = dlopen(build_path("w5testmod.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto *size = static_cast<S8 *>(dlsym(library, "w5_data_memory_size"));
    ASSERT_NE(size, nullptr);
    *size = 0;
    m.data[10] = 3;
    m.push_int(10);
    m.push_int(1);
    EXPECT_TRUE(m.call("sum_bytes")) << m.err;
    EXPECT_EQ(m.pop_int(), 3);
    dlclose(library);
}

// The size the VM tells a module loaded by -M (before the program's data
// memory exists) and one loaded by the program: its 48 bytes of variables
// and two stacks of 1000 bytes.
TEST(ModuleHelpers, TheVmTellsModulesTheSizeOfDataMemory)
{
    const std::string data = R"(.data
B, 16, modname
@, 0, "w5testmod"
B, 24, fn
@, 16, "data_memory_size"
B, 8, format
@, 40, "%lli"
.dend
.code
)";
    const std::string call_and_print = R"(load, fn, 0, 2
intr0, 2, 0, 0, 2
intr0, 3, 0, 0, 0
stpopi, 3
load, format, 0, 4
intr0, 20, 3, 4, 0
intr0, 7, 0, 0, 0
intr0, 255, 0, 0, 0
.cend
)";
    temp_dir dir;
    run_result by_option = assemble_and_run(dir, data + call_and_print, {"-q", "-C", "2", "-S", "1000", "-Mw5testmod"});
    EXPECT_NE(by_option.out.find("\n2048\n"), std::string::npos) << by_option.out;
    temp_dir dir2;
    run_result by_program = assemble_and_run(
        dir2, data + "load, modname, 0, 1\nintr0, 0, 1, 0, 0\n" + call_and_print, {"-q", "-C", "2", "-S", "1000"});
    EXPECT_NE(by_program.out.find("\n2048\n"), std::string::npos) << by_program.out;
}

} // namespace
