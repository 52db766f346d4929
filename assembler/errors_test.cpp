// Faulty sources: every message, the echo of the faulty line, no object file.
#include "assembler/asm_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
// The text that fail in main.cpp prints, from its own red sequence to the reset after the name. It
// matches only when the assembler runs with colours on.
const std::string refused = "\033[31mERRORS! can't write object file!\n[!] prog\033[0m\n\n";

// One source and what it must print. The output is searched for as a substring, so other messages
// around it don't fail a case; line numbers in it count from 1 at the start of source.
struct error_case {
    std::vector<std::string> extra;   // arguments after the name
    std::string source;
    std::string output;               // expected part of the output
};

// Every "error: line N" expected on standard output is also on standard
// error in the compiler's form.
void expect_compiler_style(const std::string &expected, const std::string &err)
{
    const std::string mark = "error: line ";
    for (size_t at = expected.find(mark); at != std::string::npos; at = expected.find(mark, at + 1)) {
        const std::string line = expected.substr(at + mark.size(), expected.find_first_not_of("0123456789", at + mark.size()) - at - mark.size());
        EXPECT_NE(err.find("prog.w5asm:" + line + ": error: "), std::string::npos) << expected << "\n--- err:\n" << err;
    }
}

void expect_refused(const error_case &c)
{
    temp_dir dir;
    run_result r = assemble(dir, "prog", c.source, c.extra);
    EXPECT_EQ(r.status, 1) << c.source;
    EXPECT_NE(r.out.find(c.output), std::string::npos) << c.source << "\n--- got:\n" << r.out;
    EXPECT_NE(r.out.find(refused), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("prog.w5obj")) << c.source;
    expect_compiler_style(c.output, r.err);
}

TEST(SourceErrors, MessagesAndEchoes)
{
    const std::string long_label = std::string(":").append(62, 'l');
    const std::string x = ".data\nQ, 1, x\n@, 0, 0\n.dend\n";
    const error_case cases[] = {
        {{}, ".data\n@, 0, 5\n", "error: line 2: value line before any declaration!\n> @, 0, 5\n"},
        {{}, ".data\nQ, 1\n", "error: line 2: too few arguments!\n> Q, 1\n"},
        {{}, ".data\n\n", "error: line 2: too few arguments!\n> \n"},
        {{}, ".data\nX, 1, x\n", "error: line 2: unknown data type!> X, 1, x\n"},
        {{}, ".data\nQ, n, x\n", "error: line 2: size not a number!\n> Q, n, x\n"},
        {{}, ".data\nQ, -1, x\n", "error: line 2: negative size!\n> Q, -1, x\n"},
        {{}, ".data\nQ, 7FFFFFFFFFFFFFFF, x\n", "error: line 2: size to big for max data!\n"},
        {{"-sizes", "1000", "100"}, ".data\nB, 92, ok\n@, 0, 1\nB, 1, x\n", "error: line 4: size to big for max data!\n> B, 1, x\n"},
        {{}, ".data\nQ, 1, x\n@, o, 5\n", "error: line 3: offset not a number!\n> @, o, 5\n"},
        {{}, ".data\nQ, 2, x\n@, o, 5, 6, ;\n", "error: line 3: offset not a number!\n> @, o, 5, 6, ;\n"},
        {{}, ".data\nB, 1, x\n@, 0, $missing.bin\n", "error: line 3: can't open data file: 'missing.bin'!\n> @, 0, $missing.bin\n"},
        {{}, ".code\nfoo 1\n", "error: line 2: unknown opcode!\n> foo 1\n"},
        {{}, ".code\nRTS\n", "error: line 2: unknown opcode!\n> RTS\n"},
        {{}, ".code\n\n", "error: line 2: unknown opcode!\n> \n"},
        {{}, ".code\naddi 1, 2\n", "error: line 2: arguments mismatch!\ngot 2 args, need: 3 arguments!\n> addi 1, 2\n"},
        {{}, ".code\nrts 1\n", "error: line 2: arguments mismatch!\ngot 1 args, need: 0 arguments!\n> rts 1\n"},
        {{}, ".code\naddi 1, r, 3\n", "error: line 2: argument 2 not a number!\n> addi 1, r, 3\n"},
        {{}, x + ".code\nloada x, o, 1\n", "error: line 6: argument 2 not a number!\n"},
        {{}, ".code\nintr0 1, 2, 3, z\n", "error: line 2: argument 4 not a number!\n"},
        {{}, ".code\nloada x, 0, 1\n.cend\n" + x, "error: line 2: data name not defined: 'x'!\n> loada x, 0, 1\n"},
        {{}, ".code\n" + long_label + "\n", "error: line 2: label name too long!\n> " + long_label + "\n"},
        {{}, ".code\njmp " + long_label + "\n", "error: line 2: label name too long!\n"},
        {{"-sizes", "20", "100"}, ".code\naddi 1, 2, 3\nrts\n// more\nrts\n",
         "error: line 3: code memory overflow!\n> rts\nerror: line 5: code memory overflow!\n> rts\n"},
        {{"-sizes", "24", "100"}, ".code\n:l\njmp :l\n", "error: line 3: code memory overflow!\n> jmp :l\n"},
        {{}, ".code\n" + std::string(130, ',') + "\n", "error: line 2 too much arguments!\n"},
        {{}, ".code\njmp :x\njmpi 1, :x\njsr y\n:y\nrts\n",
         "ERROR: write_code_labels: label: :x not defined!\nERROR: write_code_labels: label: :x not defined!\n"
         "ERROR: write_code_labels: label: y not defined!\n"},
        // A line of 600 characters is read as two lines.
        {{}, ".code\nrts" + std::string(507, ' ') + "bad\nworse\n",
         "error: line 3: unknown opcode!\n> bad\nerror: line 4: unknown opcode!\n> worse\n"},
        {{}, ".code\n .cend\n", "error: line 2: unknown opcode!\n>  .cend\n"},
        // Every faulty line is reported in one run.
        {{}, ".data\nX, 1, a\n.dend\n.code\nnop\n", "error: line 2: unknown data type!> X, 1, a\nerror: line 5: unknown opcode!\n> nop\n"},
    };
    for (const auto &c : cases) expect_refused(c);
}

// A variable that takes room but gets no value line, or whose value list is
// not closed, would make an object whose data does not cover its variables.
TEST(SourceErrors, VariableWithoutValueLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {".data\nB, 16, buf\nQ, 1, x\n@, *, 5\n.dend\n",
         "prog.w5asm:2: error: variable 'buf' has no value line; write '@, *, 0' to fill it with zeros\n"},
        {".data\nQ, 1, x\n@, *, 5\nW, 2, last\n.dend\n",
         "prog.w5asm:4: error: variable 'last' has no value line; write '@, *, 0' to fill it with zeros\n"},
        {".data\nB, *, msg\n.dend\n", "prog.w5asm:2: error: variable 'msg' has no value line to take its count '*' from\n"},
        {".data\nQ, *, list\n@, *, 1, 2\n.dend\n",
         "prog.w5asm:2: error: the value list of 'list' is not closed with ';', so its count '*' is not known\n"},
        // An open list places no variable, whatever follows it: the data would not cover them.
        {".data\nQ, 2, x\n@, *, 1, 2\n.dend\n",
         "prog.w5asm:2: error: the value list of 'x' is not closed with ';'; its values are not placed\n"},
        {".data\nQ, 2, x\n@, *, 1, 2\nB, 4, y\n@, 3, ;\n.dend\n",
         "prog.w5asm:2: error: the value list of 'x' is not closed with ';'; its values are not placed\n"
         "prog.w5asm:5: warning: the values of 'y' take more than its 4 bytes and run into what follows it\n"},
        {".data\nB, 0, none\n@, *, 1, 2\n.dend\n",
         "prog.w5asm:3: warning: the values of 'none' take more than its 0 bytes and run into what follows it\n"
         "prog.w5asm:2: error: the value list of 'none' is not closed with ';'; its values are not placed\n"},
    };
    for (const auto &[source, message] : cases) {
        temp_dir dir;
        run_result r = assemble(dir, "prog", source);
        EXPECT_EQ(r.status, 1) << source;
        EXPECT_EQ(r.err, message) << source;
        EXPECT_NE(r.out.find("has no value line!\n" + refused), std::string::npos) << r.out;
        EXPECT_FALSE(dir.exists("prog.w5obj"));
    }
    // A variable of no bytes needs no place.
    temp_dir dir;
    EXPECT_EQ(assemble(dir, "prog", ".data\nB, 0, none\nQ, 0, nothing\n.dend\n").status, 0);
}

// One run reports every error of the file, undefined labels included; the
// specified output stays as it is.
TEST(SourceErrors, AllErrorsOfTheFileOnStandardError)
{
    temp_dir dir;
    run_result r = assemble(dir, "prog", ".data\nX, 1, a\nB, 2, b\n@, *, 0\n.dend\n.code\njmp :nowhere\nfoo\n.cend\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "prog.w5asm:2: error: unknown data type 'X'; a declaration starts with B, W, D, Q or F\n"
                     "prog.w5asm:8: error: unknown instruction 'foo'\n"
                     "prog.w5asm:7: error: label ':nowhere' is used here but not defined\n");
    EXPECT_EQ(r.out, "assembling file: 'prog'\n\033[31merror: line 2: unknown data type!> X, 1, a\n"
                     "error: line 8: unknown opcode!\n> foo\n" + refused);
}

// Fills each table to its last entry and then asks for one more: 2048 variables and 4096 labels
// are accepted, the next one is refused.
TEST(SourceErrors, TableCapacities)
{
    std::string vars = ".data\n";
    for (int i = 0; i < 2049; i++) vars += "B, 1, v" + std::to_string(i) + "\n@, " + std::to_string(i) + ", 1\n";
    expect_refused({{}, vars, "error: line 4098: data info overflow!\n> B, 1, v2048\n"});

    std::string labels = ".code\n";
    for (int i = 0; i < 4097; i++) labels += ":l" + std::to_string(i) + "\n";
    expect_refused({{}, labels + "rts\n", "error: line 4098: label list full!\n> :l4096\n"});
    // Cutting off the last label leaves a table that is exactly full. The jump to an unknown label
    // then needs a new entry, which shows that uses take up room as definitions do.
    expect_refused({{}, labels.substr(0, labels.rfind(":l4096")) + "jmp :new\n", "error: line 4098: label list full!\n"});
}

TEST(SourceErrors, FileErrors)
{
    temp_dir dir;
    run_result r = run_w5asm(dir, {"missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: can't open assembly file 'missing.w5asm'!\n"), std::string::npos) << r.out;

    // No source of this name exists either, but the message expected is the one about the length.
    r = run_w5asm(dir, {std::string(507, 'n')});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: filename too long!\n"), std::string::npos) << r.out;

    // Writing a file below prog.w5obj makes that name a directory, which can't be opened for
    // writing whatever rights the user has.
    dir.write("prog.w5obj/keep", std::string());
    r = assemble(dir, "prog", ".code\nrts\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: can't open object file 'prog.w5obj'!\n" + refused), std::string::npos) << r.out;
}

// The object file's name is a link to /dev/full, which opens normally but refuses the data for
// lack of space. Buffered output delays the failure: a single rts is only noticed at the data
// section, while 10000 bytes of code already fail in the code section.
TEST(SourceErrors, FailedWritesOfTheObjectFile)
{
    std::string big = ".code\n";
    for (int i = 0; i < 10000; i++) big += "rts\n";
    const std::pair<std::string, std::string> cases[] = {
        {".code\nrts\n", "ERROR: can't write data section!\n"},
        {big, "ERROR: can't write code section!\n"},
    };
    for (const auto &[source, message] : cases) {
        temp_dir dir;
        // Making a link fails when the name is taken, hence the new directory for each case.
        // Without the link the assembly would succeed, so the test stops here if it can't be made.
        ASSERT_EQ(symlink("/dev/full", dir.file("prog.w5obj").c_str()), 0);
        run_result r = assemble(dir, "prog", source);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(message + refused), std::string::npos) << r.out;
    }
}

// A failed source pass makes main return before write_object, so the object file of the earlier
// run must stay the same byte for byte.
TEST(SourceErrors, EarlierObjectFileIsKept)
{
    temp_dir dir;
    ASSERT_EQ(assemble(dir, "prog", ".code\nrts\n").status, 0);
    const std::string before = dir.read("prog.w5obj");
    EXPECT_EQ(assemble(dir, "prog", ".code\nrts\nbad\n").status, 1);
    EXPECT_EQ(dir.read("prog.w5obj"), before);
}

// Messages that do not make the line an error.
TEST(SourceErrors, WarningsStillWriteTheObject)
{
    const error_case cases[] = {
        {{}, ".code\naddi 5-3, 1, 2\n", "get_temp_int: error: make quadword!: linenum: 2, '5-3'\n"},
        {{}, ".data\nF, 1, f\n@, 0, 1.0E999\n", "get_temp_double: error: make doublefloat!: linenum: 3, '1.0E999'\n"},
        {{"-sizes", "1000", "20"}, ".data\nB, 12, x\n@, 5, 1.0\n", "error: line 3: out of data memory!\n"},
        {{"-sizes", "1000", "20"}, ".data\nW, 6, x\n@, 11, 1\n", "error: line 3: out of data memory!\n"},
        {{"-sizes", "1000", "20"}, ".data\nB, 12, x\n@, 0, \"abcdefghijklm\"\n", "error: line 3: out of data memory!\n"},
        {{"-sizes", "1000", "20"}, ".data\nQ, 1, x\n@, 0, 1, 2, ;\n", "error: line 3: out of data memory!\n"},
        {{}, ".data\nQ, 1, x\n@, -100, 1, ;\nB, 1, y\n@, -9223372036854775807, 1\n",
         "error: line 3: out of data memory!\nerror: line 5: out of data memory!\n"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        run_result r = assemble(dir, "prog", c.source, c.extra);
        EXPECT_EQ(r.status, 0) << c.source << r.out;
        EXPECT_NE(r.out.find(c.output), std::string::npos) << c.source << "\n--- got:\n" << r.out;
        EXPECT_EQ(r.out.find("\n> "), std::string::npos) << r.out;
        EXPECT_TRUE(dir.exists("prog.w5obj"));
    }
}
} // namespace
