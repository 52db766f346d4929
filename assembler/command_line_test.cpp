// The positional command line: usage, names, "-sizes" and "-pack".
#include "assembler/asm_test_support.h"
#include "assembler/command_line.h"

#include <gtest/gtest.h>

namespace {
// A second copy of the text in print_usage; a change there must be repeated here.
const std::string usage =
    "w5asm <asm-file> [-sizes] [code] [data] [-pack]\n"
    "w5asm <asm-file> [-pack]\n\n"
    "assemble file 'foo.w5asm' and set code and data size to 1000000 bytes:\n"
    "w5asm foo -sizes 1000000 1000000\n\n"
    "-pack: create .bz2 object code file\n\n"
    "1.0.5\n";

// One single-byte instruction and no data, so the code part is 17 bytes: 16 of header and the rts.
const std::string program = ".code\nrts\n.cend\n";

TEST(CommandLine, Usage)
{
    temp_dir dir;
    // No argument at all, "--help" and "-?" must give the same text and status.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"--help"}, {"-?"}}) {
        run_result r = run_w5asm(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, usage);
    }
}

TEST(CommandLine, NameWithOrWithoutExtension)
{
    for (const char *name : {"prog", "prog.w5asm"}) {
        temp_dir dir;
        dir.write("prog.w5asm", program);
        run_result r = run_w5asm(dir, {name});
        EXPECT_EQ(r.status, 0);
        // The first message repeats the name as typed, while the last one and the object file use
        // it without the extension.
        EXPECT_EQ(r.out, std::string("assembling file: '") + name + "'\n\033[31m\033[0mcodesize: 17 bytes\ndatasize: 8 bytes\n"
                                                            "filesize: 33 bytes\n\033[0m[u2714] prog assembled\n\n");
        EXPECT_TRUE(dir.exists("prog.w5obj"));
    }
}

// Arguments after the name that look like options and are not acted upon
// change nothing but a warning on standard error.
TEST(CommandLine, IgnoredOptionsAreWarnedAbout)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--qiuet"}, "w5asm: warning: unknown option '--qiuet'; did you mean '--quiet'?\n"},
        {{"-Pack"}, "w5asm: warning: unknown option '-Pack'; did you mean '-pack'?\n"},
        {{"-x", "-l"}, "w5asm: warning: unknown option '-x'\n"},
        {{"-pack", "-sizes", "1000", "2000"},
         "w5asm: warning: -pack ignored: not in its place (see w5asm --help)\n"
         "w5asm: warning: -sizes ignored: not in its place (see w5asm --help)\n"},
        {{"--version"}, "w5asm: warning: --version ignored: not in its place (see w5asm --help)\n"},
        {{"-sizes", "1000", "2000", "-pack"}, ""},
        {{"x"}, ""},
    };
    for (const auto &[args, err] : cases) {
        temp_dir dir;
        run_result r = assemble(dir, "prog", program, args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.err, err) << args[0];
    }
}

// One command line with the outcome it must have.
struct option_case {
    std::vector<std::string> args;   // after the name
    bool packed;
    std::string sizes_line;          // empty when "-sizes" does not apply
};

TEST(CommandLine, SizesAndPackPositions)
{
    // The name is place 1. "-pack" counts at place 2 with nothing behind it, or at place 5 with
    // nothing behind it, whatever stands at place 2. "-sizes" with one value is ignored without an
    // error, and " +17kb" reads as 17, just enough for this program.
    const option_case cases[] = {
        {{}, false, ""},
        {{"-pack"}, true, ""},
        {{"-sizes", "1000", "2000"}, false, ">>> max codesize: 1000, max datasize: 2000\n"},
        {{"-sizes", "1000", "2000", "-pack"}, true, ">>> max codesize: 1000, max datasize: 2000\n"},
        {{"x", "1000", "2000", "-pack"}, true, ""},
        {{"-pack", "-sizes", "1000", "2000"}, false, ""},
        {{"-sizes", "1000"}, false, ""},
        {{"-sizes", "1000", "2000", "x"}, false, ">>> max codesize: 1000, max datasize: 2000\n"},
        {{"-sizes", "1000", "2000", "-pack", "x"}, false, ">>> max codesize: 1000, max datasize: 2000\n"},
        {{"-sizes", " +17kb", "8"}, false, ">>> max codesize: 17, max datasize: 8\n"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        run_result r = assemble(dir, "prog", program, c.args);
        EXPECT_EQ(r.status, 0) << r.out;
        // Packing replaces the object file, so exactly one of the two files may exist.
        EXPECT_EQ(dir.exists("prog.w5obj"), !c.packed) << r.out;
        EXPECT_EQ(dir.exists("prog.w5obj.bz2"), c.packed) << r.out;
        EXPECT_EQ(r.out.find(">>> object file compressed!\n") != std::string::npos, c.packed) << r.out;
        if (c.sizes_line.empty()) {
            EXPECT_EQ(r.out.find(">>> max"), std::string::npos) << r.out;
        } else {
            // sizes_line ends in a newline itself, so this asks for an empty line, the sizes and
            // another empty line at the very start of the output.
            EXPECT_EQ(r.out.find("\n" + c.sizes_line + "\n"), 0u) << r.out;
        }
    }
}

TEST(CommandLine, PackedFileUnpacksToTheObject)
{
    temp_dir dir;
    ASSERT_EQ(assemble(dir, "plain", program).status, 0);
    ASSERT_EQ(assemble(dir, "packed", program, {"-pack"}).status, 0);
    // Both objects come from the same source under different names, so cmp also shows that the
    // name does not get into the object.
    run_result r = run_shell(dir, "bzip2 -dc packed.w5obj.bz2 | cmp - plain.w5obj");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(CommandLine, NamesThatLookLikeOptionsReachBzip2AsFiles)
{
    temp_dir dir;
    // bzip2 would take "-v" for an option, and a shell would split the other name at the blank and
    // the semicolon. A packed file under the full name shows that it arrived as one file argument.
    for (const std::string name : {"-v", "a b;echo x"}) {
        run_result r = assemble(dir, name, program, {"-pack"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(dir.exists(name + ".w5obj.bz2")) << name;
    }
}

TEST(CommandLine, PackFailure)
{
    temp_dir dir;
    dir.write("prog.w5asm", program);
    // PATH holds just the temporary directory, where no bzip2 exists, so starting it fails.
    run_result r = run_w5asm(dir, {"prog", "-pack"}, {"PATH=" + dir.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\033[31mERROR: can't compress object: 'prog' with bzip2!\n[!] prog\033[0m\n\n"), std::string::npos) << r.out;

    // bzip2 runs but fails: a directory stands where its output goes.
    dir.write("prog.w5obj.bz2/keep", std::string());
    r = run_w5asm(dir, {"prog", "-pack"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: can't compress object: 'prog' with bzip2!\n"), std::string::npos) << r.out;
}

// Code needs room for the 16-byte header and at least one more byte, data needs 8 bytes. 16 and 7
// are each one too few, and "x" reads as 0.
TEST(CommandLine, UnusableSizesAreRefused)
{
    const std::vector<std::string> cases[] = {{"16", "100"}, {"1000", "7"}, {"-5", "100"}, {"1000", "-1"}, {"x", "100"}};
    for (const auto &sizes : cases) {
        temp_dir dir;
        run_result r = assemble(dir, "prog", program, {"-sizes", sizes[0], sizes[1]});
        EXPECT_EQ(r.status, 1) << sizes[0] << " " << sizes[1];
        EXPECT_NE(r.out.find("ERROR: max "), std::string::npos) << r.out;
        EXPECT_FALSE(dir.exists("prog.w5obj"));
    }
}

// The other side of the limits above: one less in either size is refused.
TEST(CommandLine, SmallestSizesStillAssembleOneInstruction)
{
    temp_dir dir;
    run_result r = assemble(dir, "prog", program, {"-sizes", "17", "8"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dir.read("prog.w5obj").size(), 33u);
}

TEST(CommandLine, AllocationFailure)
{
    temp_dir dir;
    dir.write("prog.w5asm", program);
    // The limit is in kibibytes, about 205 million bytes of address space. A buffer of 1000000000
    // bytes cannot fit in it, while the 1000-byte one can.
    run_result r = run_shell(dir, "ulimit -v 200000 && exec " + build_path("w5asm") + " prog -sizes 1000 1000000000");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: can't allocate data memory!\n"), std::string::npos) << r.out;
    // With the sizes swapped it is the code buffer that fails, which ties each message to its own
    // buffer.
    r = run_shell(dir, "ulimit -v 200000 && exec " + build_path("w5asm") + " prog -sizes 1000000000 1000");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: can't allocate code memory!\n"), std::string::npos) << r.out;
}

TEST(CommandLine, ReadSize)
{
    // Reading stops at the first character that is no digit, so "+7x9" is 7. 4294967313 is 2 to
    // the 32nd plus 17, and 2147483648 is one above the largest signed value and turns negative.
    const std::pair<const char *, S8> cases[] = {{"1000", 1000}, {"  -12", -12}, {"+7x9", 7}, {"abc", 0}, {"", 0}, {"4294967313", 17}, {"2147483648", INT32_MIN}};
    for (const auto &[text, value] : cases) EXPECT_EQ(read_size(text), value) << text;
}
} // namespace
