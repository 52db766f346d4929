// The installed tree works on its own: cmake --install into a temporary
// prefix, then the installed tools run examples in a clean environment (no
// LD_LIBRARY_PATH), the VM finding the installed modules by bare name.
#include "examples/example_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class InstalledTree : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix = new temp_dir;
        installed = run_program({W5_CMAKE_COMMAND, "--install", W5_BUILD_DIR, "--prefix", prefix->path});
    }
    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }
    void SetUp() override { ASSERT_EQ(installed.status, 0) << installed.out << installed.err; }

    static std::string bin() { return prefix->file("bin"); }

    static temp_dir *prefix;
    static run_result installed;
};

temp_dir *InstalledTree::prefix = nullptr;
run_result InstalledTree::installed;

TEST_F(InstalledTree, HoldsProgramsModulesHeadersAndDocuments)
{
    std::vector<std::string> files = {
        "bin/w5vm", "bin/w5asm", "bin/w5dis", "bin/kilnmake",
        "lib/w5vm/w5math.so", "lib/w5vm/w5mathfp.so", "lib/w5vm/w5file.so", "lib/w5vm/w5string.so",
        "lib/w5vm/w5memobj.so", "include/w5types.h", "include/w5module.h",
        "share/doc/w5/README.md", "share/doc/w5/docs/assembly.md", "share/doc/w5/docs/vm.md",
        "share/doc/w5/docs/modules.md", "share/doc/w5/docs/modules/file.md", "share/doc/w5/docs/kilnmake.md",
        "share/doc/w5/examples/hello.w5asm", "share/doc/w5/examples/usermodule/kilnmake.txt"};
    if (std::filesystem::exists(build_path("w5vm-bounds"))) files.push_back("bin/w5vm-bounds");
    for (const auto &file : files) EXPECT_TRUE(prefix->exists(file)) << file;
}

TEST_F(InstalledTree, RunsAnExampleWithAModuleFoundByBareName)
{
    temp_dir work, home;
    copy_example_dir("", work.path);
    run_result r = assemble_and_run(bin(), "strings", work.path, home.path);
    EXPECT_EQ(r.out, source_text("examples/strings.expected")) << r.err;
    EXPECT_EQ(r.status, 0);
}

// A newcomer's module: the installed example built by the installed
// kilnmake against the installed headers, then called by the installed VM.
TEST_F(InstalledTree, BuildsAndCallsAUserModuleAgainstTheInstalledHeaders)
{
    temp_dir work, home;
    std::filesystem::copy(prefix->file("share/doc/w5/examples/usermodule"), work.path);
    std::string makefile = work.read("kilnmake.txt");
    const std::string repository_include = "\"../../include\"";
    ASSERT_NE(makefile.find(repository_include), std::string::npos);
    const std::string installed_include = '"' + prefix->file("include").append(1, '"');
    makefile.replace(makefile.find(repository_include), repository_include.size(), installed_include);
    work.write("kilnmake.txt", makefile);

    run_result built = run_clean(bin() + "/kilnmake", {}, work.path, home.path);
    ASSERT_EQ(built.status, 0) << built.out;
    run_result r = assemble_and_run(bin(), "usermodule", work.path, home.path);
    EXPECT_EQ(r.out, source_text("examples/usermodule/usermodule.expected")) << r.err;
    EXPECT_EQ(r.status, 0);
}

} // namespace
