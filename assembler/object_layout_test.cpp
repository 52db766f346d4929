// Object files written by w5asm, compared byte for byte.
#include "assembler/asm_test_support.h"
#include "lib-func/data_info.h"
#include "format/opcodes.h"
#include "tests/support/object_builder.h"

#include <gtest/gtest.h>

namespace {
// The status check is an EXPECT, so after a failed assembly the assembler's output is recorded and
// the object file is still read.
std::vector<U1> assembled_object(const std::string &source)
{
    temp_dir dir;
    run_result r = assemble(dir, "prog", source);
    EXPECT_EQ(r.status, 0) << r.out;
    return file_bytes(dir, "prog.w5obj");
}

std::vector<U1> hex(std::initializer_list<unsigned> bytes) { return std::vector<U1>(bytes.begin(), bytes.end()); }

// The layout in full: eight leading bytes, the code size as a big-endian 64-bit number, the one
// opcode byte, the eight letters infodata and the data size. The code size 0x11 is 17, sixteen
// header bytes plus one opcode, and the data size 8 counts just its own field, since no variable
// is declared.
TEST(ObjectLayout, RtsOnly)
{
    EXPECT_EQ(assembled_object("\n  \n.code\nrts\n.cend\n\n"),
              hex({0xC0, 0xDE, 0xBA, 0xBE, 0, 0, 0x20, 0x19, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x3A, 'i', 'n', 'f', 'o',
                   'd', 'a', 't', 'a', 0, 0, 0, 0, 0, 0, 0, 8}));
}

TEST(ObjectLayout, EmptySource)
{
    EXPECT_EQ(assembled_object("// nothing\n"), object_builder{}.bytes());
}

// The expected file is rebuilt in the order of the source, because each address depends on what
// was emitted before it. x takes 3 * 8 = 24 bytes, so hello has offset 24, and its 13 bytes are 12
// characters plus a closing zero.
TEST(ObjectLayout, VariablesInstructionsAndLabels)
{
    const std::string source =
        ".data\n"
        "Q, 3, x\n"
        "@, 0, 1, 2, 3, ;\n"
        "B, 13, hello\n"
        "@, 24, \"Hello world!\"\n"
        ".dend\n"
        ".code\n"
        ":start\n"
        "loada x, 8, 1\n"
        "load hello, 0, 2\n"
        "jmp :end\n"
        "addi 1, 2, 3\n"
        "jmpi 3, :start\n"
        "inclsijmpi 1, 2, :end\n"
        "decgrijmpi 1, 2, :start\n"
        "loadl :end, 4\n"
        "jsr :start\n"
        "intr0 255, 300, 0, FF\n"
        ":end\n"
        "rts\n"
        ".cend\n";
    object_builder b;
    S8 x = b.var(QUADWORD, {1, 2, 3});
    S8 hello = b.var_string("Hello world!");
    const S8 start = b.here();
    b.op(OP_loada, {x, 8, 1});
    b.op(OP_load, {hello, 0, 2});
    // A forward jump is emitted with target 0 and its position kept, since the address of :end is
    // not known yet. Backward targets such as start are given at once.
    S8 jmp = b.op(OP_jmp, {0});
    b.op(OP_addi, {1, 2, 3});
    b.op(OP_jmpi, {3, start});
    S8 incl = b.op(OP_inclsijmpi, {1, 2, 0});
    b.op(OP_decgrijmpi, {1, 2, start});
    S8 loadl = b.op(OP_loadl, {0, 4});
    b.op(OP_jsr, {start});
    b.op(OP_intr0, {255, 300 & 0xFF, 0, 0xFF});
    const S8 end = b.here();
    b.op(OP_rts);
    // The second argument is the operand's index from 0: the label is operand 0 of jmp and loadl,
    // but operand 2 of inclsijmpi.
    b.patch(jmp, 0, end);
    b.patch(incl, 2, end);
    b.patch(loadl, 0, end);
    EXPECT_EQ(assembled_object(source), b.bytes());
}

// The jmp stands after one definition of :l and before another, and still goes to the last one.
// Both labels end up just past rts, so a label needs no instruction after it.
TEST(ObjectLayout, LabelsDefinedTwiceOrLastResolveToTheirLastDefinition)
{
    object_builder b;
    S8 first = b.op(OP_jmp, {0});
    S8 second = b.op(OP_jsr, {0});
    b.op(OP_rts);
    b.patch(first, 0, b.here());
    b.patch(second, 0, b.here());
    EXPECT_EQ(assembled_object(".code\n:l\njmp :l\njsr :e\n:l\nrts\n:l\n:e\n.cend\n"), b.bytes());
}

// 62 is the colon plus 61 letters. The label stands right before the jmp, so the target is the
// jump's own address.
TEST(ObjectLayout, LabelOfSixtyTwoCharacters)
{
    const std::string name = ":" + std::string(61, 'n');
    object_builder b;
    b.op(OP_jmp, {b.here()});
    EXPECT_EQ(assembled_object(".code\n" + name + "\njmp " + name + "\n.cend\n"), b.bytes());
}

// Variables resolve the other way round from labels: the first v wins, so loada gets offset 0 and
// not 8.
TEST(ObjectLayout, FirstOfTwoVariablesWithOneName)
{
    object_builder b;
    S8 a = b.var(QUADWORD, {5});
    b.var(QUADWORD, {6});
    b.op(OP_loada, {a, 0, 1});
    EXPECT_EQ(assembled_object(".data\nQ, 1, v\n@, 0, 5\nQ, 1, v\n@, 8, 6\n.dend\n.code\nloada v, 0, 1\n.cend\n"), b.bytes());
}

// Data lines and the bytes they leave after the data size field.
struct data_case {
    const char *lines;
    // Type and size in bytes, not the element count: three quad words appear as 24.
    std::vector<std::pair<U1, S8>> info;
    std::vector<U1> values;
};

TEST(ObjectLayout, DataValueForms)
{
    const data_case cases[] = {
        {"Q, 3, x\n@, 0, 1, -1, 3, ;\n", {{QUADWORD, 24}},
         hex({0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 3})},
        {"Q, 3, x\n@, 0, 1, 2\n@, 3, ;\n", {{QUADWORD, 24}},
         hex({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3})},
        {"W, 4, w\n@, 0, 5\n", {{WORD, 8}}, hex({0, 5, 0, 0, 0, 0, 0, 0})},
        {"D, 2, d\n@, 0, -1, 10000, ;\n", {{DOUBLEWORD, 8}}, hex({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x27, 0x10})},
        {"Byte, 4, b\n@, 0, FF, &10, $101, 8Q, ;\n", {{BYTE, 4}}, hex({0xFF, 0x10, 5, 8})},
        {"W, 2, w\n@, 0, 70000, junk, -2, ;\n", {{WORD, 4}}, hex({0x11, 0x70, 0xFF, 0xFE})},
        {"F, 2, f\n@, 0, 1.0, -2.0, ;\n", {{DOUBLEFLOAT, 16}},
         hex({0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0})},
        {"F, 1, f\n@, 0, 5\n", {{DOUBLEFLOAT, 8}}, hex({0, 0, 0, 0, 0, 0, 0, 0})},
        {"F, 2, f\n@, 0, 5, 1.0, ;\n", {{DOUBLEFLOAT, 16}}, hex({0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        // A double in a byte variable runs on into the next one.
        {"B, 1, b\n@, 0, 1.0\nB, 8, c\n@, 1, x, ;\n", {{BYTE, 1}, {BYTE, 8}}, hex({0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0})},
        {"B, 12, s\n@, 0, \"a@@cb@@q\"\n", {{BYTE, 12}}, hex({'a', ',', 'b', '"', 0, 0, 0, 0, 0, 0, 0, 0})},
        // "//" inside a string makes the value line a comment.
        {"B, 6, s\n@, 0, \"a // b\"\n@, 0, 0\n", {{BYTE, 6}}, hex({0, 0, 0, 0, 0, 0})},
        {"B, 2, s\n@, 0, \"abcd\"\nB, 3, t\n@, 2, x, ;\n", {{BYTE, 2}, {BYTE, 3}}, hex({'a', 'b', 'c', 'd', 0})},
        {"B, 3, s\n@, 0, plain\n", {{BYTE, 3}}, hex({'l', 'a', 'i'})},
    };
    for (const auto &c : cases) {
        object_builder b;
        b.info = c.info;
        b.values = c.values;
        EXPECT_EQ(assembled_object(std::string(".data\n") + c.lines + ".dend\n"), b.bytes()) << c.lines;
    }
}

// Ten bytes loaded into a four-byte variable are cut to the first four with an error message, yet
// the run ends with status 0 and writes the object file. Ten bytes into ten is an exact fit and
// goes unreported.
TEST(ObjectLayout, DataFromFiles)
{
    temp_dir dir;
    dir.write("ten.bin", std::string("0123456789"));
    dir.write("empty.bin", std::string());
    run_result r = assemble(dir, "prog", ".data\nB, 4, f\n@, 0, $ten.bin\nB, 2, e\n@, 4, $empty.bin\nB, 10, g\n@, 6, $ten.bin\n.dend\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\033[0m> line 3: loading file: 'ten.bin' as data...\n"
                         "error: line 3: data overflow, reading data file!\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("line 7: data overflow"), std::string::npos) << r.out;
    object_builder b;
    b.info = {{BYTE, 4}, {BYTE, 2}, {BYTE, 10}};
    // 4 + 2 + 10 = 16 bytes. The zeros are built by count because a plain literal would end at the
    // first one.
    std::string values = std::string("0123") + std::string(2, '\0') + "0123456789";
    b.values.assign(values.begin(), values.end());
    EXPECT_EQ(file_bytes(dir, "prog.w5obj"), b.bytes());
}

TEST(ObjectLayout, LineEndsAndLongLines)
{
    const std::string lf = ".data\nQ, 1, x\n@, 0, 9\n.dend\n.code\nloada x, 0, 1\nrts\n.cend\n";
    const std::vector<U1> expected = assembled_object(lf);
    for (const char *end : {"\r\n", "\r", "\n\r"}) {
        std::string other;
        for (char c : lf) other += c == '\n' ? std::string(end) : std::string(1, c);
        EXPECT_EQ(assembled_object(other), expected) << "line end " << static_cast<int>(end[0]);
    }
    EXPECT_EQ(assembled_object(lf.substr(0, lf.size() - 1)), expected);
    // Tabs, trailing ", " and directives with trailing letters.
    EXPECT_EQ(assembled_object(".database\n\tQ,\t1, x, \n@, 0, 9\n.dend\n.codes\nloada\tx, 0, 1, \nrts\n.cend\n"), expected);
}

// A, 256 and FF become 10, 0 and 255, and 257 becomes 1, since one byte holds each operand.
TEST(ObjectLayout, RegisterAndByteOperandsKeepTheirLowEightBits)
{
    object_builder b;
    b.op(OP_addi, {10, 0, 0xFF});
    b.op(OP_movi, {1, 0});
    EXPECT_EQ(assembled_object(".code\naddi A, 256, FF\nmovi 257, $0\n.cend\n"), b.bytes());
}
} // namespace
