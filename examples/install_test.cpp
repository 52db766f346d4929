// The installed tree works on its own: cmake --install into a temporary
// prefix, then the installed tools run examples in a clean environment (no
// LD_LIBRARY_PATH), the VM finding the installed modules by bare name.
#include "examples/example_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// One installation serves the whole suite, because running cmake --install for each test would
// repeat the same work. The tests share the prefix and do their building and running in temporary
// directories of their own.
class InstalledTree : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so that the object lives exactly as long as the suite, from here to
        // TearDownTestSuite, and not from static initialisation to program exit.
        prefix = new temp_dir;
        installed = run_program({W5_CMAKE_COMMAND, "--install", W5_BUILD_DIR, "--prefix", prefix->path});
    }
    static void TearDownTestSuite()
    {
        delete prefix;
        prefix = nullptr;
    }
    // A failed ASSERT in SetUp keeps the test body from running, so after a failed install each
    // test shows the installer's output instead of a trail of missing files.
    void SetUp() override { ASSERT_EQ(installed.status, 0) << installed.out << installed.err; }

    static std::string bin() { return prefix->file("bin"); }

    // Static because googletest makes a new fixture object for each test, while the suite hooks
    // run once and without an object.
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
    if (std::filesystem::exists(build_path("w5lsp"))) files.push_back("bin/w5lsp");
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
    // Without the recursive option, copy takes the files directly in the directory and leaves out
    // subdirectories.
    std::filesystem::copy(prefix->file("share/doc/w5/examples/usermodule"), work.path);
    std::string makefile = work.read("kilnmake.txt");
    // The copy no longer sits two levels below the include directory, so the relative path has to
    // become the installed one. The quotes belong to the text searched for.
    const std::string repository_include = "\"../../include\"";
    // Stops the test here if the example no longer holds this path, since replace would throw when
    // given npos as its position.
    ASSERT_NE(makefile.find(repository_include), std::string::npos);
    // The append runs before the plus, so the result is the include path between two double
    // quotes, the same form as the text it replaces.
    const std::string installed_include = '"' + prefix->file("include").append(1, '"');
    makefile.replace(makefile.find(repository_include), repository_include.size(), installed_include);
    work.write("kilnmake.txt", makefile);

    run_result built = run_clean(bin() + "/kilnmake", {}, work.path, home.path);
    ASSERT_EQ(built.status, 0) << built.out;
    run_result r = assemble_and_run(bin(), "usermodule", work.path, home.path);
    EXPECT_EQ(r.out, source_text("examples/usermodule/usermodule.expected")) << r.err;
    EXPECT_EQ(r.status, 0);
}

// The user module example built by a project of its own against the
// installed tree, then loaded by the installed VM.
void expect_user_module_runs(const temp_dir &work, const std::string &bin, const temp_dir &home)
{
    // The caller must have put mymodule.so into work beforehand, beside usermodule.w5asm.
    run_result r = assemble_and_run(bin, "usermodule", work.path, home.path);
    EXPECT_EQ(r.out, source_text("examples/usermodule/usermodule.expected")) << r.err;
    EXPECT_EQ(r.status, 0);
}

TEST_F(InstalledTree, BuildsAModuleWithTheCMakePackage)
{
    temp_dir work, home;
    copy_example_dir("usermodule", work.path);
    work.write("CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\n"
                                 "project(usermodule C)\n"
                                 "find_package(w5 CONFIG REQUIRED)\n"
                                 "w5_add_module(mymodule mymodule.c)\n");
    // CMAKE_PREFIX_PATH points find_package at the temporary prefix, and REQUIRED makes the
    // configure step fail if no package is found.
    run_result configured = run_clean(W5_CMAKE_COMMAND, {"-S", ".", "-B", "build", "-DCMAKE_PREFIX_PATH=" + prefix->path},
                                      work.path, home.path);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    run_result built = run_clean(W5_CMAKE_COMMAND, {"--build", "build"}, work.path, home.path);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    // The build leaves the module in build/, but the program runs in work, so the module is copied
    // beside it.
    std::filesystem::copy_file(work.file("build/mymodule.so"), work.file("mymodule.so"));
    expect_user_module_runs(work, bin(), home);
}

TEST_F(InstalledTree, BuildsAModuleWithPkgConfig)
{
    temp_dir work, home;
    copy_example_dir("usermodule", work.path);
    // The variable is set inside the shell command because run_clean passes on only HOME and PATH.
    // It must be exported before cc is reached, as pkg-config runs as a child process while the
    // arguments of cc are being expanded.
    run_result built = run_clean("/bin/sh", {"-c", "PKG_CONFIG_PATH=" + prefix->file("share/pkgconfig") +
                                                       " && export PKG_CONFIG_PATH && cc -shared -fPIC "
                                                       "$(pkg-config --cflags w5module) -o mymodule.so mymodule.c"},
                                 work.path, home.path);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    expect_user_module_runs(work, bin(), home);
}

TEST_F(InstalledTree, ManualPagesRenderWithoutWarnings)
{
    temp_dir home;
    for (const std::string page : {"man1/w5asm.1", "man1/w5vm.1", "man1/w5vm-bounds.1", "man1/w5dis.1",
                                   "man1/w5db.1", "man1/w5db-bounds.1", "man1/w5lsp.1", "man1/kilnmake.1",
                                   "man7/w5asm.7"}) {
        run_result r = run_clean("/usr/bin/man", {"--warnings", "-l", prefix->file("share/man/" + page)}, home.path,
                                 home.path);
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.err, "") << page;
        EXPECT_NE(r.out.find("NAME"), std::string::npos) << page;
    }
}

// The installed completion, sourced into bash, completes a program name
// (offered without its suffix) and the options of each tool.
TEST_F(InstalledTree, ShellCompletionOffersProgramsAndOptions)
{
    temp_dir work;
    work.write("hello.w5obj", "");
    work.write("packed.w5obj.bz2", "");
    work.write("hello.w5asm", "");
    const std::string completions = prefix->file("share/bash-completion/completions/");
    struct completion_case {
        std::string command, function;
        std::vector<std::string> words;
        std::string expected;
    } cases[] = {
        {"w5vm", "_w5vm", {"w5vm", ""}, "hello packed"},
        {"w5vm", "_w5vm", {"w5vm", "hello", "-q", "-a"}, "-args"},
        {"w5vm", "_w5vm", {"w5vm", "hello", "-Mw5s"}, "-Mw5string"},
        {"w5vm-bounds", "_w5vm_bounds", {"w5vm-bounds", "hello", "-a"}, "-args"},
        {"w5vm-bounds", "_w5vm_bounds", {"w5vm-bounds", "hello", "--q"}, "--quiet"},
        {"w5db", "_w5db", {"w5db", "hello", "--q"}, "--quiet"},
        {"w5dis", "_w5dis", {"w5dis", "pa"}, "packed.w5obj.bz2"},
        {"w5asm", "_w5asm", {"w5asm", "he"}, "hello.w5asm"},
        {"w5asm", "_w5asm", {"w5asm", "hello", "-p"}, "-pack"},
        {"w5lsp", "_w5lsp", {"w5lsp", "--s"}, "--stdio"},
        {"kilnmake", "_kilnmake", {"kilnmake", "fo"}, "force"},
    };
    for (const auto &c : cases) {
        std::string words;
        for (const auto &w : c.words) words += " '" + w + "'";
        std::string script = "source '" + completions + c.command + "'; COMP_WORDS=(" + words + "); COMP_CWORD=" +
                             std::to_string(c.words.size() - 1) + "; " + c.function + "; echo \"${COMPREPLY[*]}\"";
        run_result r = run_clean("/bin/bash", {"-c", script}, work.path, work.path);
        EXPECT_EQ(r.out, c.expected + "\n") << c.command << words << r.err;
    }
}

// Vim loads the installed syntax file without an error and highlights a
// declaration, a value line, a mnemonic and each kind of operand.
TEST_F(InstalledTree, VimHighlightsWithTheInstalledSyntaxFile)
{
    if (!std::filesystem::exists("/usr/bin/vim")) GTEST_SKIP() << "vim is not installed";
    temp_dir work;
    work.write("t.w5asm", ".data\nQ, 4, table\n@, *, 10, 20, ;\n.dend\n.code\n:loop\naddd, 1, 2, 3\n"
                          "load, table, 8, 1\n// 12 comment\n.cend\n");
    // Each pair is a line and a column of t.w5asm, both counted from 1. synIDtrans follows
    // highlight links to their end, so the names written are Vim's general groups. At [7,13]
    // stands the 3 of addd and at [8,17] the last 1 of load: both are bare digits, yet Special and
    // Identifier are expected, as the mnemonic decides the kind. At [9,4] a number inside a
    // comment must stay Comment.
    work.write("probe.vim", "let out = [&filetype]\n"
                            "for [l, c] in [[1,1],[2,1],[2,7],[3,4],[6,1],[7,1],[7,13],[8,7],[8,14],[8,17],[9,4]]\n"
                            "  call add(out, synIDattr(synIDtrans(synID(l, c, 1)), 'name'))\n"
                            "endfor\n"
                            "call writefile(out, 'out.txt')\n");
    // The NONE arguments keep the user's vimrc and viminfo out. --cmd runs before the -c commands,
    // so the prefix is on the runtime path when file type detection starts. cquit turns an error
    // message into a nonzero exit status, which silent mode would otherwise not show.
    run_result r = run_clean("/usr/bin/vim", {"-Nu", "NONE", "-i", "NONE", "-es", "--cmd",
                                              "set rtp^=" + prefix->file("share/vim/vimfiles"), "-c", "filetype on",
                                              "-c", "syntax on", "-c", "edit t.w5asm", "-c", "source probe.vim", "-c",
                                              "if v:errmsg != '' | cquit | endif", "-c", "qa!"},
                             work.path, work.path);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(work.read("out.txt"), "w5asm\nPreProc\nType\nIdentifier\nConstant\nStatement\nStatement\nSpecial\n"
                                    "Identifier\nConstant\nIdentifier\nComment\n");
}

} // namespace
