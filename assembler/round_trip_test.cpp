// Programs assembled by w5asm and run on w5vm: every opcode at least once.
#include "assembler/asm_test_support.h"
#include "tests/support/program.h"
#include "format/opcodes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {
// Registers after the prologue: i1 = 7, i2 = -3, i3 = 2, i4 = 100, i5 = 1,
// i0 = 0; d1 = 1.5, d2 = -0.25, d3 = 2.0; buf is 8 bytes of scratch memory.
const std::string prologue =
    ".data\n"
    "Q, 5, k\n"
    "@, 0, 7, -3, 2, 100, 1, ;\n"
    "F, 3, d\n"
    "@, 40, 1.5, -0.25, 2.0, ;\n"
    "B, 8, buf\n"
    "@, 64, 0\n"
    ".dend\n"
    ".code\n"
    "loada k, 0, 1\nloada k, 8, 2\nloada k, 16, 3\nloada k, 24, 4\nloada k, 32, 5\n"
    "loadd d, 0, 1\nloadd d, 8, 2\nloadd d, 16, 3\n";
// intr0 255 ends the program with the value of the named register as its status. Register 0 holds
// 0, so a program body has to leave that register alone to end with success.
const std::string epilogue = "intr0 255, 0, 0, 0\n.cend\n";

struct program_case {
    const char *code;
    // Printed values follow each other without a separator, so 3 and then -1 read as 3-1.
    const char *output;
};

// The last operand of an arithmetic or comparison instruction is the target register, which intr0
// 4 prints as an integer and intr0 5 as a double. Division cuts toward zero: -3 / 2 gives -1 with
// remainder -1, while sdivi shifts -3 right by one to -2. Comparisons run once true and once
// false, hence the many 10s. Narrow loads do not extend the sign: -3 stored as a word comes back
// as 65533. The inclsijmpi loop prints 0 and 1, since the step to 2 is no longer below register 3.
const program_case programs[] = {
    {"addi 1, 2, 10\nintr0 4, 10, 0, 0\n", "4"},
    {"subi 1, 2, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"muli 1, 2, 10\nintr0 4, 10, 0, 0\n", "-21"},
    {"divi 1, 3, 10\nintr0 4, 10, 0, 0\ndivi 2, 3, 10\nintr0 4, 10, 0, 0\n", "3-1"},
    {"modi 1, 3, 10\nintr0 4, 10, 0, 0\nmodi 2, 3, 10\nintr0 4, 10, 0, 0\n", "1-1"},
    {"smuli 1, 3, 10\nintr0 4, 10, 0, 0\n", "28"},
    {"sdivi 2, 5, 10\nintr0 4, 10, 0, 0\n", "-2"},
    {"andi 1, 5, 10\nintr0 4, 10, 0, 0\nandi 1, 0, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"ori 0, 5, 10\nintr0 4, 10, 0, 0\nori 0, 0, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"noti 0, 10\nintr0 4, 10, 0, 0\nnoti 1, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"bandi 1, 3, 10\nintr0 4, 10, 0, 0\n", "2"},
    {"bori 4, 1, 10\nintr0 4, 10, 0, 0\n", "103"},
    {"bxori 1, 5, 10\nintr0 4, 10, 0, 0\n", "6"},
    {"addd 1, 2, 10\nintr0 5, 10, 0, 0\n", "1.2500000000"},
    {"subd 1, 2, 10\nintr0 5, 10, 0, 0\n", "1.7500000000"},
    {"muld 1, 2, 10\nintr0 5, 10, 0, 0\n", "-0.3750000000"},
    {"divd 1, 3, 10\nintr0 5, 10, 0, 0\n", "0.7500000000"},
    {"eqi 1, 1, 10\nintr0 4, 10, 0, 0\neqi 1, 2, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"neqi 1, 2, 10\nintr0 4, 10, 0, 0\nneqi 1, 1, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"gri 1, 2, 10\nintr0 4, 10, 0, 0\ngri 2, 1, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"lsi 2, 1, 10\nintr0 4, 10, 0, 0\nlsi 1, 1, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"greqi 1, 1, 10\nintr0 4, 10, 0, 0\ngreqi 2, 1, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"lseqi 1, 1, 10\nintr0 4, 10, 0, 0\nlseqi 1, 2, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"eqd 1, 1, 10\nintr0 4, 10, 0, 0\neqd 1, 2, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"neqd 1, 2, 10\nintr0 4, 10, 0, 0\nneqd 1, 1, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"grd 1, 2, 10\nintr0 4, 10, 0, 0\ngrd 2, 1, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"lsd 2, 1, 10\nintr0 4, 10, 0, 0\nlsd 1, 1, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"greqd 3, 3, 10\nintr0 4, 10, 0, 0\ngreqd 2, 1, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"lseqd 2, 1, 10\nintr0 4, 10, 0, 0\nlseqd 3, 1, 10\nintr0 4, 10, 0, 0\n", "10"},
    {"jmp :skip\nintr0 4, 1, 0, 0\n:skip\nintr0 4, 5, 0, 0\n", "1"},
    {"jmpi 0, :skip\nintr0 4, 1, 0, 0\njmpi 5, :skip\nintr0 4, 2, 0, 0\n:skip\n", "7"},
    {"movi 0, 10\n:loop\nintr0 4, 10, 0, 0\ninclsijmpi 10, 3, :loop\n", "01"},
    {"movi 3, 10\n:loop\nintr0 4, 10, 0, 0\ndecgrijmpi 10, 0, :loop\n", "21"},
    {"stpushb 4\nstpopb 10\nintr0 4, 10, 0, 0\n", "100"},
    {"stpushi 2\nstpushi 1\nstpopi 10\nstpopi 11\nintr0 4, 10, 0, 0\nintr0 4, 11, 0, 0\n", "7-3"},
    {"stpushd 2\nstpopd 10\nintr0 5, 10, 0, 0\n", "-0.2500000000"},
    {"movi 1, 10\nintr0 4, 10, 0, 0\nmovd 2, 10\nintr0 5, 10, 0, 0\n", "7-0.2500000000"},
    {"load buf, 0, 10\npullb 4, 10, 0\npushb 10, 0, 11\nintr0 4, 11, 0, 0\n", "100"},
    {"load buf, 0, 10\npullw 2, 10, 0\npushw 10, 0, 11\nintr0 4, 11, 0, 0\n", "65533"},
    {"load buf, 0, 10\npulldw 2, 10, 0\npushdw 10, 0, 11\nintr0 4, 11, 0, 0\n", "4294967293"},
    {"load buf, 0, 10\npullqw 2, 10, 0\npushqw 10, 0, 11\nintr0 4, 11, 0, 0\n", "-3"},
    {"load buf, 0, 10\npulld 1, 10, 0\npushd 10, 0, 11\nintr0 5, 11, 0, 0\n", "1.5000000000"},
    {"load k, 0, 10\nload d, 0, 11\nintr0 4, 10, 0, 0\nintr0 4, 11, 0, 0\n", "040"},
    {"loadl :there, 10\njmpa 10\nintr0 4, 1, 0, 0\n:there\nintr0 4, 5, 0, 0\n", "1"},
    {"jsr :sub\nintr0 4, 5, 0, 0\njmp :end\n:sub\nintr0 4, 1, 0, 0\nrts\n:end\n", "71"},
    {"loadl :sub, 10\njsra 10\nintr0 4, 5, 0, 0\njmp :end\n:sub\nintr0 4, 3, 0, 0\nrts\n:end\n", "21"},
    {"intr1 4, 10, 0, 0\nintr0 4, 10, 0, 0\nintr1 2, 0, 0, 0\nintr1 3, 0, 0, 0\n", "0"},
};

// Each call works in its own temporary directory. The status goes out through the reference, so it
// may be read only once the call has returned.
std::string run_program_source(const std::string &source, int &status)
{
    temp_dir dir;
    run_result r = assemble_and_run(dir, source);
    status = r.status;
    return r.out;
}

TEST(RoundTrip, EveryOpcodeRunsOnTheVm)
{
    std::set<std::string> covered;
    for (const auto &p : programs) {
        // The whole source is also what gets scanned below, so opcodes used by the prologue and
        // epilogue count as covered.
        const std::string source = prologue + p.code + epilogue;
        int status;
        EXPECT_EQ(run_program_source(source, status), p.output) << p.code;
        EXPECT_EQ(status, 0) << p.code;
        std::istringstream lines(source);
        // Collects the first word of each line. Without a blank, find gives npos and the entire
        // line is taken, which is how rts gets in. Labels and data lines enter the set too, but
        // the loop below looks up opcode names alone.
        for (std::string line; std::getline(lines, line);) covered.insert(line.substr(0, line.find(' ')));
    }
    // Goes through the opcode table itself, so an opcode added there fails this test until a
    // program uses it.
    for (int n = 0; n < OPCODE_COUNT; n++)
        EXPECT_TRUE(covered.count(reinterpret_cast<const char *>(opcode[n].op))) << opcode[n].op << " is not run";
}

// The address of :worker reaches intr1 0 through register 10, and the worker loads k at offset 24,
// which is 100, before printing it. Status 2 is the content of register 3, not the operand 3.
TEST(RoundTrip, SecondCpuAndReturnCode)
{
    const std::string source = prologue +
                               "loadl :worker, 10\nintr1 0, 10, 0, 0\nintr1 1, 0, 0, 0\nintr0 255, 3, 0, 0\n"
                               ":worker\nloada k, 24, 4\nintr0 4, 4, 0, 0\nintr1 255, 0, 0, 0\n.cend\n";
    int status;
    std::string out = run_program_source(source, status);
    // Searched for rather than compared whole, so further output does not fail the test.
    EXPECT_NE(out.find("100"), std::string::npos) << out;
    EXPECT_EQ(status, 2);
}

// The sample is a complete program, so it runs without prologue and epilogue. Read in binary, its
// line ends reach the assembler unchanged.
TEST(RoundTrip, SampleProgram)
{
    std::ifstream in(source_path("examples/hello.w5asm"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    int status;
    EXPECT_EQ(run_program_source(text.str(), status), "Hello, world!\n");
    EXPECT_EQ(status, 0);
}
} // namespace
