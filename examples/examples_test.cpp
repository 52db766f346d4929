// Every example program, assembled with the real w5asm and run on w5vm with
// HOME at a temporary directory, prints what its .expected file holds.
#include "examples/example_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// Names of the programs directly in examples/, without extension.
std::vector<std::string> top_level_examples()
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(source_path("examples")))
        if (entry.path().extension() == ".w5asm") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A work directory with the examples and a home with the file sandbox.
struct example_dirs {
    temp_dir work;
    temp_dir home;
    example_dirs()
    {
        copy_example_dir("", work.path);
        home.write("w5vm/.keep", "");
    }
};

class Example : public testing::TestWithParam<std::string> {};

TEST_P(Example, PrintsItsExpectedOutputAndEndsWithZero)
{
    const std::string &name = GetParam();
    example_dirs dirs;
    run_result r = assemble_and_run(W5_BUILD_DIR, name, dirs.work.path, dirs.home.path);
    EXPECT_EQ(r.out, source_text("examples/" + name + ".expected")) << r.err;
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Examples, Example, testing::ValuesIn(top_level_examples()),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

TEST(Examples, FileCopyLeavesBothFilesInTheSandbox)
{
    example_dirs dirs;
    run_result r = assemble_and_run(W5_BUILD_DIR, "file_copy", dirs.work.path, dirs.home.path);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string lines = "first line of the notes\nand the second\n";
    EXPECT_EQ(dirs.home.read("w5vm/notes.txt"), lines);
    EXPECT_EQ(dirs.home.read("w5vm/copy.txt"), lines);
    EXPECT_FALSE(dirs.work.exists("copy.txt"));
}

TEST(Examples, FileCopyWithoutSandboxReportsTheFailureAndEndsWithOne)
{
    temp_dir work, home;
    copy_example_dir("", work.path);
    run_result r = assemble_and_run(W5_BUILD_DIR, "file_copy", work.path, home.path);
    EXPECT_EQ(r.out, "file_copy: ERROR: a file operation failed\n");
    EXPECT_EQ(r.status, 1);
}

// The user module is built by kilnmake from a copy of its directory that
// sits, as in the repository, two levels below a copy of include/.
TEST(Examples, UserModuleBuiltWithKilnmakeIsCalledFromAssembly)
{
    temp_dir tree, home;
    const std::string dir = tree.file("examples/usermodule");
    copy_example_dir("usermodule", dir);
    for (std::string header : {"include/w5types.h", "include/w5module.h"}) tree.write(header, source_text(header));
    run_result built = run_clean(build_path("kilnmake"), {}, dir, home.path);
    ASSERT_EQ(built.status, 0) << built.out;
    ASSERT_TRUE(tree.exists("examples/usermodule/mymodule.so")) << built.out;

    run_result r = assemble_and_run(W5_BUILD_DIR, "usermodule", dir, home.path);
    EXPECT_EQ(r.out, source_text("examples/usermodule/usermodule.expected")) << r.err;
    EXPECT_EQ(r.status, 0);
}

} // namespace
