// Warnings on standard error, "*" as a value line's offset, and the
// conventions of the command line: -w, NO_COLOR, --version, read errors.
#include "assembler/asm_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
struct warning_case {
    std::string source;
    // May be just the start of the message, since it is searched for in the whole output.
    std::string warning;   // expected on standard error
};

// The same source assembles to the same bytes and the same standard output
// with warnings off, and with them off nothing reaches standard error.
void expect_warning(const warning_case &c)
{
    temp_dir dir;
    run_result warned = assemble(dir, "prog", c.source);
    EXPECT_EQ(warned.status, 0) << c.source << warned.out;
    EXPECT_NE(warned.err.find(c.warning), std::string::npos) << c.source << "\n--- got:\n" << warned.err;
    // Read now, because the second run writes the same prog.w5obj.
    const std::string bytes = dir.read("prog.w5obj");
    run_result quiet = assemble(dir, "prog", c.source, {"-w"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "") << c.source;
    EXPECT_EQ(quiet.out, warned.out);
    EXPECT_EQ(dir.read("prog.w5obj"), bytes);
}

TEST(Warnings, EachWithItsLine)
{
    const warning_case cases[] = {
        {".data\nQ, 1, x\n@, 0, 1\nQ, 1, y\n@, 16, 2\n.dend\n",
         "prog.w5asm:5: warning: offset 16 differs from where 'y' starts (8); write * for it\n"},
        {".data\nQ, 2, x\n@, 8, 1, 2, ;\n.dend\n", "prog.w5asm:3: warning: offset 8 differs from where 'x' starts (0)"},
        {".data\nB, 4, s\n@, *, \"four\"\n.dend\n",
         "prog.w5asm:3: warning: the string with its closing zero byte of 5 bytes is longer than 's' (4 bytes) "
         "and runs into what follows it\n"},
        {".data\nB, 2, b\n@, *, 1.5\n.dend\n", "prog.w5asm:3: warning: a double value of 8 bytes is longer than 'b' (2 bytes)"},
        {".data\nW, 2, w\n@, *, 1, 2\n@, 3, ;\n.dend\n",
         "prog.w5asm:4: warning: the values of 'w' take more than its 4 bytes and run into what follows it\n"},
        {".data\nQ, 3, x\n@, *, 1, two, 3, ;\n.dend\n", "prog.w5asm:3: warning: 'two' is no number and is skipped\n"},
        {".code\naddi 1, 2, 300\n.cend\n",
         "prog.w5asm:2: warning: argument 3: register number 300 is outside 0 to 255 and wraps to 44\n"},
        {".code\n// c\nmovd -1, 2\n.cend\n", "prog.w5asm:3: warning: argument 1: register number -1 is outside 0 to 255 and wraps to 255\n"},
        {".code\nintr0 256, 0, 0, 0\n.cend\n", "prog.w5asm:2: warning: argument 1: byte value 256 is outside 0 to 255 and wraps to 0\n"},
        {".code\nrts // back\n.cend\n",
         "prog.w5asm:2: warning: the whole line is skipped as a comment because it contains '//'\n"},
        {".data\nB, 9, url\n@, *, \"http://x\"\n@, *, 0\n.dend\n", "prog.w5asm:3: warning: the whole line is skipped as a comment"},
        {".data\nQ, 1, k\n@, *, 1E3\n.dend\n",
         "prog.w5asm:3: warning: '1E3' is read as the hexadecimal number 483, not as a decimal with an exponent\n"},
        {".code\nintr0 1E2, 0, 0, 0\n.cend\n", "prog.w5asm:2: warning: '1E2' is read as the hexadecimal number 482"},
        {".code\nrts\n.cend\n.data\nQ, 1, x\n@, *, 1\n", "prog.w5asm:4: warning: '.data' is not closed with '.dend'\n"},
        {".code\nrts\n", "prog.w5asm:1: warning: '.code' is not closed with '.cend'\n"},
        {".code\n:a\nrts\n:a\nrts\n.cend\n",
         "prog.w5asm:4: warning: label ':a' defined again (first at line 2); every use goes to this definition\n"},
    };
    for (const auto &c : cases) expect_warning(c);
}

TEST(Warnings, NoneForCleanPrograms)
{
    for (auto &entry : std::filesystem::recursive_directory_iterator(source_path("examples"))) {
        if (entry.path().extension() != ".w5asm") continue;
        temp_dir dir;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        run_result r = assemble(dir, "prog", text.str());
        EXPECT_EQ(r.status, 0) << entry.path();
        EXPECT_EQ(r.err, "") << entry.path();
    }
    // Decimals with an exponent, hexadecimal with other letters, and empty
    // list arguments are fine.
    temp_dir dir;
    // 1.0E3 has a point and is a double, 1EF ends in a letter and &1E3 is marked as hexadecimal,
    // so none of them draws the exponent warning. A variable of size 0 needs no value line.
    run_result r = assemble(dir, "prog", ".data\nF, 2, f\n@, *, 1.0E3, 2.5E-1, ;\nQ, 2, h\n@, *, 1EF, &1E3, ;\n"
                                         "B, 0, none\n.dend\n.code\n  // indented comment\nrts\n.cend\n// outside: http://x\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Warnings, UndefinedLabelNamesTheLineOfEachUse)
{
    temp_dir dir;
    run_result r = assemble(dir, "prog", ".code\njmp :x\nrts\njsr :x\nloadl :y, 1\n.cend\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "prog.w5asm:2: error: label ':x' is used here but not defined\n"
                     "prog.w5asm:4: error: label ':x' is used here but not defined\n"
                     "prog.w5asm:5: error: label ':y' is used here but not defined\n");
    EXPECT_NE(r.out.find("ERROR: write_code_labels: label: :x not defined!\nERROR: write_code_labels: label: :x not defined!\n"
                         "ERROR: write_code_labels: label: :y not defined!\n"),
              std::string::npos);
}

// The hand-computed form of a source written with "*": every "@, *," replaced
// by the running sum of the sizes of the variables declared before it.
std::string with_computed_offsets(const std::string &source)
{
    std::istringstream in(source);
    std::string line, out;
    // offset is where the next value line starts, size the bytes of the variable declared last.
    long long offset = 0, size = 0;
    while (std::getline(in, line)) {
        // rfind with position 0 tests the start of the line only. Continuation lines such as "@,
        // 3, ;" pass unchanged.
        if (line.rfind("@, *,", 0) == 0) {
            // Index 4 is the comma after the star, so "@, *, 7" becomes "@, 37, 7" when 24 + 13
            // bytes came before.
            line = "@, " + std::to_string(offset) + line.substr(3 + 1);
            // Added at the value line and not at the declaration, so a variable without a value
            // line takes no room.
            offset += size;
        } else if (!line.empty() && std::string("BWDQF").find(line[0]) != std::string::npos) {
            // stoll skips the blank after the first comma and stops at the next one, so "Q, 3, x"
            // gives 3 and a size of 24.
            long long count = std::stoll(line.substr(line.find(',') + 1));
            size = count * (line[0] == 'B' ? 1 : line[0] == 'W' ? 2 : line[0] == 'D' ? 4 : 8);
        }
        out += line + "\n";
    }
    return out;
}

TEST(StarOffset, SameBytesAsTheComputedOffsets)
{
    // With sizes 24, 13, 4 and 16 the variables x, hello, w and f start at 0, 24, 37 and 41, and
    // last starts at 57.
    const std::string small = ".data\nQ, 3, x\n@, *, 1, 2\n@, 3, ;\nB, 13, hello\n@, *, \"Hello, world\"\nW, 2, w\n@, *, 7\n"
                              "F, 2, f\n@, *, 1.5, -2.5, ;\nB, 0, none\nQ, 1, last\n@, *, 9\n.dend\n"
                              ".code\nloada last, 0, 1\nrts\n.cend\n";
    std::vector<std::string> sources{small};
    for (auto &entry : std::filesystem::recursive_directory_iterator(source_path("examples"))) {
        if (entry.path().extension() != ".w5asm") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        sources.push_back(text.str());
    }
    for (const std::string &source : sources) {
        std::string computed = with_computed_offsets(source);
        // Without a star the test would compare a source with itself and prove nothing, so an
        // example without one fails here.
        ASSERT_NE(computed, source) << "no * offsets in:\n" << source;
        temp_dir dir;
        // Programs that load files find them in their own folder.
        for (auto &entry : std::filesystem::directory_iterator(source_path("examples")))
            if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
        // Two names in one directory keep both object files for the comparison.
        ASSERT_EQ(assemble(dir, "star", source).status, 0);
        run_result r = assemble(dir, "computed", computed);
        ASSERT_EQ(r.status, 0);
        // An offset that differs from the assembler's own count draws a warning, so silence
        // confirms the helper's sums as well.
        EXPECT_EQ(r.err, "") << "the computed offsets differ from *:\n" << r.err;
        EXPECT_EQ(dir.read("star.w5obj"), dir.read("computed.w5obj")) << source;
    }
    // A variable of three quad words that holds 1, 2 and 3 ends the file.
    temp_dir dir;
    ASSERT_EQ(assemble(dir, "prog", ".data\nQ, 3, x\n@, *, 1, 2, 3, ;\n.dend\n.code\nrts\n.cend\n").status, 0);
    const std::vector<U1> bytes = file_bytes(dir, "prog.w5obj");
    // The last 32 bytes are the data size field and three quad words. The field says 32 because it
    // counts its own 8 bytes besides the 24.
    const std::vector<U1> x(bytes.end() - 32, bytes.end());
    EXPECT_EQ(x, (std::vector<U1>{0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3}));
}

// "*" as a count takes it from the value line: the same object as the
// counted form, and no warning about sizes.
TEST(StarCount, SameBytesAsTheCountedForm)
{
    const std::pair<std::string, std::string> cases[] = {
        {"B, *, msg\n@, *, \"Hello, world\"\n", "B, 13, msg\n@, *, \"Hello, world\"\n"},
        {"B, *, empty\n@, *, \"\"\n", "B, 1, empty\n@, *, \"\"\n"},
        {"W, *, odd\n@, *, \"abc\"\n", "W, 2, odd\n@, *, \"abc\"\n"},
        {"Q, *, list\n@, *, 1, 2\n@, 3, ;\n", "Q, 3, list\n@, *, 1, 2\n@, 3, ;\n"},
        {"D, *, mixed\n@, *, 1, 2.5, ;\n", "D, 3, mixed\n@, *, 1, 2.5, ;\n"},
        {"F, *, f\n@, *, 1.5, -2.5, ;\n", "F, 2, f\n@, *, 1.5, -2.5, ;\n"},
        {"Q, *, one\n@, *, 7\n", "Q, 1, one\n@, *, 7\n"},
        {"B, *, d\n@, *, 1.5\n", "B, 8, d\n@, *, 1.5\n"},
        {"B, *, file\n@, *, $five.bin\n", "B, 5, file\n@, *, $five.bin\n"},
        {"W, *, nothing\n@, *, $empty.bin\n", "W, 0, nothing\n@, *, $empty.bin\n"},
    };
    const std::string after = "Q, 1, next\n@, *, 9\n.dend\n.code\nloada next, 0, 1\nrts\n.cend\n";
    for (const auto &[star, counted] : cases) {
        temp_dir dir;
        dir.write("five.bin", std::string("12345"));
        dir.write("empty.bin", std::string());
        run_result r = assemble(dir, "star", ".data\n" + star + after);
        ASSERT_EQ(r.status, 0) << star << r.out;
        EXPECT_EQ(r.err, "") << star;
        ASSERT_EQ(assemble(dir, "counted", ".data\n" + counted + after).status, 0) << counted;
        EXPECT_EQ(dir.read("star.w5obj"), dir.read("counted.w5obj")) << star;
    }
}

TEST(StarCount, MoreThanDataMemoryHolds)
{
    temp_dir dir;
    dir.write("big.bin", std::string(100, 'x'));
    const std::pair<std::string, std::string> cases[] = {
        {".data\nB, *, s\n@, *, \"a string of more than twelve bytes\"\n.dend\n", "error: line 3: size to big for max data!\n"},
        {".data\nB, *, f\n@, *, $big.bin\n.dend\n", "error: line 3: size to big for max data!\n"},
    };
    for (const auto &[source, message] : cases) {
        run_result r = assemble(dir, "prog", source, {"-sizes", "1000", "20"});
        EXPECT_EQ(r.status, 1) << source;
        EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("prog.w5asm:3: error: "), std::string::npos) << r.err;
        EXPECT_FALSE(dir.exists("prog.w5obj"));
    }
}

// "*5" is neither a lone star nor a number, so the line is refused and no offset is made up for
// it.
TEST(StarOffset, OnlyAStarAloneIsTheNewForm)
{
    temp_dir dir;
    run_result r = assemble(dir, "prog", ".data\nQ, 1, x\n@, *5, 1\n.dend\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("error: line 3: offset not a number!\n> @, *5, 1\n"), std::string::npos) << r.out;
}

TEST(CommandLineConventions, NoColorDropsTheColourSequences)
{
    temp_dir dir;
    dir.write("prog.w5asm", ".code\nrts\n.cend\n");
    dir.write("bad.w5asm", ".code\nbad\n.cend\n");
    run_result r = run_w5asm(dir, {"prog"}, {"NO_COLOR=1"});
    // 17 is the 16 header bytes plus rts, and 8 is the data size field alone. The file adds the
    // eight letters infodata: 17 + 8 + 8 = 33.
    EXPECT_EQ(r.out, "assembling file: 'prog'\ncodesize: 17 bytes\ndatasize: 8 bytes\nfilesize: 33 bytes\n"
                     "[u2714] prog assembled\n\n");
    // Any value that is not empty counts, and a failing run must drop the colours too.
    r = run_w5asm(dir, {"bad"}, {"NO_COLOR=yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ERRORS! can't write object file!\n[!] bad\n\n"), std::string::npos) << r.out;
    // An empty value does not count, as the convention says.
    r = run_w5asm(dir, {"prog"}, {"NO_COLOR="});
    EXPECT_NE(r.out.find("\033[0m[u2714] prog assembled"), std::string::npos) << r.out;
}

TEST(CommandLineConventions, VersionAndHelp)
{
    temp_dir dir;
    run_result r = run_w5asm(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "w5asm 1.0.5\n");
    r = run_w5asm(dir, {"--help"});
    // --help ends with status 1, with the usage line first on standard output and the option text
    // on standard error.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("w5asm <asm-file> [-sizes] [code] [data] [-pack]\n", 0), 0u);
    EXPECT_NE(r.err.find("-l: print a listing"), std::string::npos);
}

TEST(CommandLineConventions, NewOptionsStandAnywhereAfterTheName)
{
    temp_dir dir;
    const std::string source = ".code\naddi 1, 2, 300\n.cend\n";
    run_result r = assemble(dir, "prog", source, {"-w", "-sizes", "1000", "2000", "-pack"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(">>> max codesize: 1000, max datasize: 2000\n"), std::string::npos) << r.out;
    EXPECT_TRUE(dir.exists("prog.w5obj.bz2"));
    // -w stands between the two numbers of -sizes and must not be taken for one. The first run has
    // left prog.w5obj.bz2 behind, which bzip2 replaces only because pack_object passes -f.
    r = assemble(dir, "prog", source, {"-sizes", "1000", "-w", "2000", "-pack", "--no-debug"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(">>> object file compressed!\n"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("prog.w5dbg"));
}

TEST(ReadErrors, ADirectoryIsNoEmptyProgram)
{
    temp_dir dir;
    // Writing a file inside it makes x.w5asm a directory. On Linux it can be opened for reading
    // and only the read fails, so without the ferror check in assemble_file it would pass for an
    // empty source.
    dir.write("x.w5asm/inside", "");
    run_result r = run_w5asm(dir, {"x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "x.w5asm: error: can't read the source file: Is a directory\n");
    EXPECT_NE(r.out.find("ERRORS! can't write object file!"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("x.w5obj"));
}

TEST(ReadErrors, ADataFileThatCannotBeReadToItsEnd)
{
    temp_dir dir;
    dir.write("folder/inside", "");
    run_result r = assemble(dir, "prog", ".data\nB, 4, x\n@, *, $folder\n.dend\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "prog.w5asm:3: error: can't read data file 'folder' to its end: Is a directory\n");
    EXPECT_NE(r.out.find("error: line 3: can't read data file: 'folder'!\n> @, *, $folder\n"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("prog.w5obj"));
}

TEST(QuietRuns, NothingOnSuccessEverythingOnFailure)
{
    temp_dir dir;
    dir.write("good.w5asm", ".code\naddi 1, 2, 300\nrts\n.cend\n");
    dir.write("bad.w5asm", ".code\nfoo\n.cend\n");
    run_result quiet = run_w5asm(dir, {"good", "--quiet", "-pack"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_NE(quiet.err.find("warning: argument 3"), std::string::npos) << quiet.err;
    EXPECT_TRUE(dir.exists("good.w5obj.bz2"));
    // A listing is asked for, so it is printed.
    quiet = run_w5asm(dir, {"good", "--quiet", "-l"});
    EXPECT_EQ(quiet.out.rfind("\nlisting of good.w5asm\n", 0), 0u) << quiet.out;

    const run_result loud = run_w5asm(dir, {"bad"});
    quiet = run_w5asm(dir, {"bad", "--quiet"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, loud.out);
    EXPECT_EQ(quiet.err, loud.err);
    EXPECT_EQ(run_w5asm(dir, {"missing", "--quiet"}).out, run_w5asm(dir, {"missing"}).out);
}

TEST(ReadErrors, UnwritableStandardOutputIsAFailure)
{
    temp_dir dir;
    dir.write("prog.w5asm", ".code\nrts\n.cend\n");
    // /dev/full refuses every write for lack of space. Output to it is buffered, so the failure
    // may show only at a late flush, and the status must still be 1.
    run_result r = run_shell(dir, build_path("w5asm") + " prog > /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "w5asm: error: can't write standard output: No space left on device\n");
}
} // namespace
