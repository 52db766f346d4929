// The debug file beside the object file, and the listing.
#include "assembler/asm_test_support.h"
#include "format/debug_file.h"
#include "format/object_file.h"

#include <gtest/gtest.h>

namespace {
// The numbers at the right are the source lines the tests expect. Code starts at 16 behind the
// header; loada takes 18 bytes, jmp 9 and intr0 5, which puts the instructions at 16, 34 and 43.
const std::string program = ".data\n"               // 1
                            "Q, 2, pair\n"          // 2
                            "@, *, 5, 6, ;\n"       // 3
                            "B, 6, text\n"          // 4
                            "@, *, \"hello\"\n"     // 5
                            ".dend\n"               // 6
                            ".code\n"               // 7
                            ":main\n"               // 8
                            "loada pair, 8, 1\n"    // 9
                            "// comment\n"          // 10
                            "jmp :end\n"            // 11
                            ":end\n"                // 12
                            "intr0 255, 1, 0, 0\n"  // 13
                            ".cend\n";              // 14

// Reads name.w5dbg in dir against the object bytes given.
bool read_debug(const temp_dir &dir, const std::string &name, const std::string &object, debug_info &info,
                std::string &reason)
{
    // Size and checksum come from the object passed in, so a debug file can be checked against
    // bytes stored under another name, as the packed test does.
    const U1 *bytes = reinterpret_cast<const U1 *>(object.data());
    return read_debug_file(dir.file(name + ".w5dbg"), object.size(), object_checksum(bytes, object.size()), info, reason);
}

TEST(W5asmDebugFile, HoldsLinesLabelsAndVariablesOfTheObject)
{
    temp_dir dir;
    ASSERT_EQ(assemble(dir, "prog", program).status, 0);
    debug_info info;
    std::string reason;
    ASSERT_TRUE(read_debug(dir, "prog", dir.read("prog.w5obj"), info, reason)) << reason;
    EXPECT_EQ(info.source, "prog.w5asm");
    // One entry for each instruction; labels, comments and directives have none.
    ASSERT_EQ(info.lines.size(), 3u);
    const S8 lines[][2] = {{16, 9}, {34, 11}, {43, 13}};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(info.lines[i].position, lines[i][0]);
        EXPECT_EQ(info.lines[i].line, lines[i][1]);
    }
    ASSERT_EQ(info.labels.size(), 2u);
    EXPECT_EQ(info.labels[0].name, ":main");
    EXPECT_EQ(info.labels[0].position, 16);
    EXPECT_EQ(info.labels[0].line, 8);
    EXPECT_EQ(info.labels[1].name, ":end");
    EXPECT_EQ(info.labels[1].position, 43);
    EXPECT_EQ(info.labels[1].line, 12);
    ASSERT_EQ(info.variables.size(), 2u);
    EXPECT_EQ(info.variables[0].name, "pair");
    // The types are the numeric codes of Q and B. The count is in elements, not bytes: pair has 2
    // elements in 16 bytes.
    EXPECT_EQ(info.variables[0].type, 11);
    EXPECT_EQ(info.variables[0].count, 2);
    // Addresses leave out the data part's size field, so pair is at 0 and text follows its 16
    // bytes at 16.
    EXPECT_EQ(info.variables[0].address, 0);
    EXPECT_EQ(info.variables[0].line, 2);
    EXPECT_EQ(info.variables[1].name, "text");
    EXPECT_EQ(info.variables[1].type, 8);
    EXPECT_EQ(info.variables[1].count, 6);
    EXPECT_EQ(info.variables[1].address, 16);
    EXPECT_EQ(info.variables[1].line, 4);
}

TEST(W5asmDebugFile, BelongsToTheUnpackedBytesOfAPackedObject)
{
    temp_dir dir;
    ASSERT_EQ(assemble(dir, "plain", program).status, 0);
    ASSERT_EQ(assemble(dir, "packed", program, {"-pack"}).status, 0);
    // Packing removed the object, so the bytes to check against come from the unpacked twin built
    // from the same source.
    ASSERT_FALSE(dir.exists("packed.w5obj"));
    debug_info info;
    std::string reason;
    ASSERT_TRUE(read_debug(dir, "packed", dir.read("plain.w5obj"), info, reason)) << reason;
    EXPECT_EQ(info.source, "packed.w5asm");
    EXPECT_EQ(info.lines.size(), 3u);
}

TEST(W5asmDebugFile, OnlyASuccessfulAssemblyWritesOne)
{
    temp_dir dir;
    ASSERT_EQ(assemble(dir, "prog", program).status, 0);
    const std::string before = dir.read("prog.w5dbg");
    ASSERT_FALSE(before.empty());
    // The last 6 characters are ".cend" and its newline; they are cut off to put an unknown opcode
    // inside the code section.
    const std::string broken = program.substr(0, program.size() - 6) + "bad\n.cend\n";
    EXPECT_EQ(assemble(dir, "prog", broken).status, 1);
    EXPECT_EQ(dir.read("prog.w5dbg"), before);
    // Here each line is fine by itself, and the failure is a label that is never defined. The
    // older debug file must survive this as well.
    EXPECT_EQ(assemble(dir, "prog", ".code\njmp :nowhere\n.cend\n").status, 1);
    EXPECT_EQ(dir.read("prog.w5dbg"), before);

    // Without an earlier success there is nothing to keep, so a failed run must not leave a debug
    // file at all.
    temp_dir fresh;
    EXPECT_EQ(assemble(fresh, "prog", broken).status, 1);
    EXPECT_FALSE(fresh.exists("prog.w5dbg"));
}

TEST(W5asmDebugFile, NoDebugLeavesItOutAndRemovesAnOlderOne)
{
    temp_dir dir;
    ASSERT_EQ(assemble(dir, "prog", program).status, 0);
    ASSERT_TRUE(dir.exists("prog.w5dbg"));
    // A comment line more: the same object, other lines.
    run_result r = assemble(dir, "prog", "// new first line\n" + program, {"--no-debug"});
    EXPECT_EQ(r.status, 0);
    // The old file would still match the unchanged object by size and checksum while its line
    // numbers were one too low, so it has to go.
    EXPECT_FALSE(dir.exists("prog.w5dbg"));
    // A file of another kind under that name is left alone.
    dir.write("prog.w5dbg", "notes");
    EXPECT_EQ(assemble(dir, "prog", program, {"--no-debug"}).status, 0);
    EXPECT_EQ(dir.read("prog.w5dbg"), "notes");
}

TEST(W5asmDebugFile, AFileThatCannotBeWrittenIsAWarning)
{
    temp_dir dir;
    // Writing keep creates a directory under the debug file's name, so no file can be opened
    // there.
    dir.write("prog.w5dbg/keep", "");
    run_result r = assemble(dir, "prog", program);
    // The object is what counts: the run succeeds, and the warning goes to standard error.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("prog.w5dbg: warning: can't write the debug file: "), std::string::npos) << r.err;
    EXPECT_TRUE(dir.exists("prog.w5obj"));
}

TEST(Listing, LinesWithPositionsAndBytesThenVariablesAndLabels)
{
    temp_dir dir;
    // The run without "-l" supplies the usual messages, so the test need not repeat them.
    run_result plain = assemble(dir, "prog", program);
    run_result r = assemble(dir, "prog", program, {"-l"});
    ASSERT_EQ(r.status, 0);
    // Searching backwards from position 0 can match at the start alone, which makes this a test
    // for a prefix.
    ASSERT_EQ(r.out.rfind(plain.out, 0), 0u) << "the listing follows the usual messages";
    // Labels show a position but no bytes; data, comment and directive lines show neither. The
    // operand of jmp is 2B, which is 43, the position of ":end", so the listing has label operands
    // in their final form. In the loada line, pair appears as its address 0.
    EXPECT_EQ(r.out.substr(plain.out.size()),
              "\nlisting of prog.w5asm\n"
              " line  position  bytes                                    source\n"
              "    1                                                     .data\n"
              "    2                                                     Q, 2, pair\n"
              "    3                                                     @, *, 5, 6, ;\n"
              "    4                                                     B, 6, text\n"
              "    5                                                     @, *, \"hello\"\n"
              "    6                                                     .dend\n"
              "    7                                                     .code\n"
              "    8        16                                           :main\n"
              "    9        16  2E 0000000000000000 0000000000000008 01  loada pair, 8, 1\n"
              "   10                                                     // comment\n"
              "   11        34  26 000000000000002B                      jmp :end\n"
              "   12        43                                           :end\n"
              "   13        43  30 FF 01 00 00                           intr0 255, 1, 0, 0\n"
              "   14                                                     .cend\n"
              "\nvariables\n"
              " address       size  type     count   line  name\n"
              "       0         16  Q             2      2  pair\n"
              "      16          6  B             6      4  text\n"
              "\nlabels\n"
              "position   line  name\n"
              "      16      8  :main\n"
              "      43     12  :end\n");
    // The run with "-l" still writes the object.
    EXPECT_EQ(dir.read("prog.w5obj").size(), 104u);
}
} // namespace
