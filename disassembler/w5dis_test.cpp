#include "tests/support/object_builder.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include "format/data_types.h"
#include "format/debug_file.h"
#include "format/opcodes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
// Programs run inside dir so that bare names such as "prog" resolve there and messages show short
// relative paths.
run_options in_directory(const std::string &dir)
{
    run_options options;
    options.cwd = dir;
    return options;
}

// Assembles name.w5asm in dir; returns the object bytes, empty on failure.
std::string assemble(const temp_dir &dir, const std::string &name)
{
    run_result r = run_program({build_path("w5asm"), name}, in_directory(dir.path));
    if (r.status != 0) return "";
    return dir.read(name + ".w5obj");
}

// Assembles first.w5asm in dir, disassembles it and assembles the result again.
void expect_round_trip_in(const temp_dir &dir, const std::string &label)
{
    // Objects are compared, not sources, since spacing, number formats and comments may differ.
    // w5asm leaves a debug file beside first.w5obj, so the disassembly uses the program's own
    // names where it can.
    std::string first = assemble(dir, "first");
    // A failed ASSERT leaves only this helper, so a test that loops over programs goes on to the
    // next one.
    ASSERT_FALSE(first.empty()) << label << ": the original does not assemble";
    run_result dis = run_program({build_path("w5dis"), dir.file("first.w5obj")});
    ASSERT_EQ(dis.status, 0) << label << "\n" << dis.out << dis.err;
    dir.write("second.w5asm", dis.out);
    std::string second = assemble(dir, "second");
    ASSERT_FALSE(second.empty()) << label << ": the disassembly does not assemble:\n" << dis.out;
    EXPECT_EQ(first, second) << label << "\n" << dis.out;
}

void expect_round_trip(const std::string &source, const std::string &label)
{
    temp_dir dir;
    dir.write("first.w5asm", source);
    expect_round_trip_in(dir, label);
}
} // namespace

TEST(W5dis, EveryProgramInTheRepositoryRoundTrips)
{
    int count = 0;
    for (const char *dir : {"examples", "bench"}) {
        for (auto &entry : std::filesystem::recursive_directory_iterator(source_path(dir))) {
            if (entry.path().extension() != ".w5asm") continue;
            // The program's own directory comes along, for data it loads from files.
            temp_dir copy;
            for (auto &file : std::filesystem::directory_iterator(entry.path().parent_path()))
                if (file.is_regular_file()) std::filesystem::copy_file(file.path(), copy.file(file.path().filename().string()));
            // copy_file throws if the target exists, so a program's directory must not itself hold
            // a file called first.w5asm.
            std::filesystem::copy_file(entry.path(), copy.file("first.w5asm"));
            expect_round_trip_in(copy, entry.path().string());
            count++;
        }
    }
    // Without this the test would pass when the search finds no program at all.
    EXPECT_GT(count, 0);
}

// The addresses written after @ follow from the sizes before them: 14 bytes of text, 3 words of 2
// up to 20, 2 of 4 up to 28, 130 of 8 up to 1068, 4 doubles up to 1100. Changing a count shifts
// every address after it.
TEST(W5dis, DataOfEveryTypeAndEveryOperandKindRoundTrip)
{
    // big gives 73 of its 130 elements, enough to pass the 48 values the writer puts on a line and
    // to leave zeros it omits. empty has no bytes and shares address 1100 with zero, so both loads
    // come back naming empty, the first variable there, and still assemble alike. :end labels the
    // position after the last instruction.
    const char *source = R"(.data
B, 14, text
@, 0, "Hi@@c there@@q"
W, 3, words
@, 14, 65535, 2, ;
D, 2, dwords
@, 20, -1, 7, ;
Q, 130, big
@, 28, -9223372036854775808, 9223372036854775807, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17
@, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44
@, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 99, ;
F, 4, doubles
@, 1068, 1.5, -0.0, 1.0E999, 0.1, ;
B, 0, empty
Q, 1, zero
@, 1100, 0
.dend
.code
:start
load, text, 0, 1
loada, big, 8, 2
loadd, doubles, -8, 3
loadl, :end, 4
pushb, 1, 2, 3
pulld, 1, 2, 3
jmpi, 5, :start
inclsijmpi, 1, 2, :start
decgrijmpi, 1, 2, :end
jsr, :sub
intr0, 255, 0, 0, 0
:sub
rts
load, empty, 0, 5
load, zero, 0, 6
:end
.cend
)";
    expect_round_trip(source, "all kinds");
}

// Lists of long values are wrapped before the assembler's longest line (510
// characters with the line end), which it would cut in two.
TEST(W5dis, LongValuesWrapWithinTheLongestLine)
{
    // Two values a line, the list opened by the first line's four arguments.
    std::string source = ".data\nQ, 60, big\n@, 0";
    for (int i = 0; i < 30; i++) source += i > 0 ? "\n@, -9223372036854775807, 9223372036854775807" : ", -9223372036854775807, 9223372036854775807";
    source += ", ;\nF, 60, small\n@, 480";
    for (int i = 0; i < 30; i++) source += i > 0 ? "\n@, -1.2345678901234567E-300, 1.7976931348623157E+308" : ", -1.2345678901234567E-300, 1.7976931348623157E+308";
    source += ", ;\n.dend\n.code\nrts\n.cend\n";
    temp_dir dir;
    dir.write("first.w5asm", source);
    expect_round_trip_in(dir, "long values");
    run_result dis = run_program({build_path("w5dis"), dir.file("first.w5obj")});
    size_t start = 0;
    for (size_t end; (end = dis.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end + 1 - start, 510u) << dis.out.substr(start, end - start);
}

TEST(W5dis, EveryOpcodeRoundTrips)
{
    std::string source = ".data\nQ, 1, v\n@, 0, 5\n.dend\n.code\n:top\n";
    // The source is built from the opcode table itself, so an opcode added there is covered
    // without a change here.
    for (int n = 0; n < OPCODE_COUNT; n++) {
        const struct opcode &o = opcode[n];
        source += reinterpret_cast<const char *>(o.op);
        for (int j = 0; j < o.args; j++) {
            switch (o.type[j]) {
            case ARG_DATA: source += ", v"; break;
            case ARG_CODE: source += ", :top"; break;
            // A negative offset shows that 8-byte operands keep their sign.
            case ARG_OFFS: source += ", -16"; break;
            // Values from 200 up do not fit a signed byte, and each position gets its own, so a
            // sign error or swapped operands would change the text.
            default: source += ", " + std::to_string(200 + j); break;
            }
        }
        source += "\n";
    }
    expect_round_trip(source + ".cend\n", "every opcode");
}

TEST(W5dis, ReadsPackedObjectFiles)
{
    temp_dir dir;
    dir.write("p.w5asm", ".code\nrts\n.cend\n");
    ASSERT_EQ(run_program({build_path("w5asm"), "p", "-pack"}, in_directory(dir.path)).status, 0);
    ASSERT_TRUE(dir.exists("p.w5obj.bz2"));
    // The bare name makes w5dis find the suffix itself.
    run_result r = run_program({build_path("w5dis"), "p"}, in_directory(dir.path));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ".data\n.dend\n.code\nrts\n.cend\n");
}

TEST(W5dis, MemoryGrowsWithTheProgramNotManyTimesIt)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory cannot live with a capped address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers' shadow memory cannot live with a capped address space";
#endif
#endif
    // 16 MiB of rts, a few kilobytes packed: under a cap of 600 MB the
    // disassembly is written (a set of the instruction starts took 50 bytes
    // per instruction and aborted).
    object_builder b;
    for (int i = 0; i < 16 * 1024 * 1024; i++) b.op(OP_rts, {});
    temp_dir dir;
    dir.write("big.w5obj", b.bytes());
    ASSERT_EQ(run_program({"/bin/sh", "-c", "bzip2 big.w5obj"}, in_directory(dir.path)).status, 0);
    run_result r = run_program({"/bin/sh", "-c", "ulimit -v 600000 && \"$0\" big | tail -n 2", build_path("w5dis")},
                               in_directory(dir.path));
    EXPECT_EQ(r.out, "rts\n.cend\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(W5dis, BrokenObjectFilesAreRefused)
{
    // The smallest valid object: 16 bytes of header and one byte for rts, then the info and data
    // parts. The truncated cases below are cut from it.
    object_builder good;
    good.op(OP_rts);
    std::vector<U1> valid = good.bytes();

    object_builder bad_opcode;
    bad_opcode.op(70);
    object_builder bad_target;
    // The jmp opcode is at position 16, so 17 is the first byte of its own argument.
    bad_target.op(OP_jmp, {17});
    object_builder bad_variable;
    bad_variable.var(QUADWORD, {1});
    // The one variable covers addresses 0 to 7; 3 lies inside it but starts nothing.
    bad_variable.op(OP_load, {3, 0, 1});

    // Cutting at 16 leaves a code size of 17 with no code; cutting at 17 keeps the code but loses
    // the info part. With no variables the data size comes last, so dropping one byte truncates
    // it. The last two cases parse well and are refused only when the source is to be written.
    struct broken_case {
        const char *label;
        std::vector<U1> bytes;
        const char *message;
    } cases[] = {
        {"empty", {}, "ERROR: can't load header!"},
        {"wrong magic", {0xC0, 0xDE, 0xBA, 0xBF, 0, 0, 0x20, 0x19, 0, 0, 0, 0, 0, 0, 0, 17}, "ERROR: wrong header!"},
        {"truncated code", std::vector<U1>(valid.begin(), valid.begin() + 16), "ERROR: code size beyond the end of the file!"},
        {"no info", std::vector<U1>(valid.begin(), valid.begin() + 17), "ERROR: wrong info header!"},
        {"truncated data size", std::vector<U1>(valid.begin(), valid.end() - 1), "ERROR: can't load data: SIZE!"},
        {"opcode above 60", bad_opcode.bytes(), "ERROR: unknown opcode 70 at code position 16!"},
        {"jump into an instruction", bad_target.bytes(), "jumps to a position that starts no instruction: 17!"},
        {"address of no variable", bad_variable.bytes(), "names a data address where no variable starts: 3!"},
    };
    temp_dir dir;
    for (const auto &c : cases) {
        dir.write("broken.w5obj", c.bytes);
        run_result r = run_program({build_path("w5dis"), dir.file("broken.w5obj")});
        EXPECT_EQ(r.status, 1) << c.label;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.label << ": " << r.out;
    }
    // Neither a name that matches no file nor a call without arguments may count as success.
    EXPECT_EQ(run_program({build_path("w5dis"), dir.file("missing")}).status, 1);
    EXPECT_EQ(run_program({build_path("w5dis")}).status, 1);
}

// An object made by an assembler that let a variable go without its value
// line: the variables take more data than the data part holds.
TEST(W5dis, AVariableBeyondTheDataIsNamed)
{
    object_builder b;
    b.op(OP_rts);
    b.info = {{BYTE, 16}, {QUADWORD, 8}};
    b.values = std::vector<U1>(8, 0);
    const std::vector<U1> object = b.bytes();
    temp_dir dir;
    dir.write("prog.w5obj", object);
    run_result r = run_program({build_path("w5dis"), dir.file("prog.w5obj")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR: data size does not match the variables!\n");
    EXPECT_EQ(r.err, dir.file("prog.w5obj") +
                         ": error: variable 0 lies beyond the data: the variables take 24 bytes of data, the data part holds 8\n");

    // A size field of the lowest number: no data at all (its difference to the field's width overflowed).
    std::vector<U1> lowest = object;
    size_t size_field = lowest.size() - b.values.size() - 8;
    for (size_t i = 0; i < 8; i++) lowest[size_field + i] = i == 0 ? 0x80 : 0;
    dir.write("lowest.w5obj", lowest);
    r = run_program({build_path("w5dis"), dir.file("lowest.w5obj")});
    EXPECT_EQ(r.err, dir.file("lowest.w5obj") +
                         ": error: variable 0 lies beyond the data: the variables take 24 bytes of data, the data part holds 0\n");

    debug_info info;
    info.source = "prog.w5asm";
    info.variables = {{"buf", BYTE, 16, 0, 2}, {"x", QUADWORD, 1, 0, 3}};
    ASSERT_TRUE(write_debug_file(dir.file("prog.w5dbg"), info, object.size(), object_checksum(object.data(), object.size())));
    r = run_program({build_path("w5dis"), dir.file("prog.w5obj")});
    EXPECT_NE(r.err.find("error: variable 'buf' (number 0) lies beyond the data"), std::string::npos) << r.err;
}

namespace {
const char *named_program = R"(.data
Q, 1, count
@, *, 3
B, 12, quote
@, *, "say @@qhi@@q"
B, 6, commas
@, *, "a, b"
B, 8, bytes
@, *, 104, 105, 0, 0, 1, ;
B, 9, slashes
@, *, 47, 47, 120, ;
Q, 1, count
@, *, 4
B, 4, v5
@, *, "abc"
.dend
.code
:start
:main
loada count, 0, 1
jsr :sub
loada v5, 0, 1
intr0 255, 0, 0, 0
:sub
load bytes, 0, 2
// gap
load slashes, 0, 3
rts
:unused
.cend
)";

run_result disassemble(const temp_dir &dir, const std::vector<std::string> &args)
{
    std::vector<std::string> argv{build_path("w5dis")};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, in_directory(dir.path));
}
} // namespace

TEST(W5dis, NamesAndStringsFromTheDebugFile)
{
    temp_dir dir;
    dir.write("prog.w5asm", std::string(named_program));
    ASSERT_FALSE(assemble(dir, "prog").empty());
    run_result r = disassemble(dir, {"prog"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A second variable of a name gets a made-up name, which gives way to
    // the program's own names; bytes that no quoted string gives stay numbers.
    const std::string body = ".data\n"
                             "Q, 1, count\n@, 0, 3, ;\n"
                             "B, 12, quote\n@, 8, \"say @@qhi@@q\"\n"
                             "B, 6, commas\n@, 20, \"a, b\"\n"
                             "B, 8, bytes\n@, 26, 104, 105, 0, 0, 1, ;\n"
                             "B, 9, slashes\n@, 34, 47, 47, 120, ;\n"
                             "Q, 1, v5_\n@, 43, 4, ;\n"
                             "B, 4, v5\n@, 51, \"abc\"\n"
                             ".dend\n.code\n";
    // Labels that nothing refers to are kept too, because they come from the debug file.
    EXPECT_EQ(r.out, body +
                         ":start\n:main\nloada, count, 0, 1\njsr, :sub\nloada, v5, 0, 1\nintr0, 255, 0, 0, 0\n"
                         ":sub\nload, bytes, 0, 2\nload, slashes, 0, 3\nrts\n:unused\n.cend\n");
    EXPECT_EQ(r.err, "");

    r = disassemble(dir, {"prog", "-l"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "// prog.w5asm\n.data\n// line 2\n" + body.substr(6) +
                         "// line 18\n:start\n:main\nloada, count, 0, 1\njsr, :sub\nloada, v5, 0, 1\nintr0, 255, 0, 0, 0\n"
                         ":sub\nload, bytes, 0, 2\n// line 27\nload, slashes, 0, 3\nrts\n:unused\n.cend\n");

    // Both forms assemble to the same object again.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"prog"}, {"prog", "-l"}}) {
        dir.write("again.w5asm", disassemble(dir, args).out);
        EXPECT_EQ(assemble(dir, "again"), dir.read("prog.w5obj"));
    }
}

TEST(W5dis, UnusableDebugFilesAreNamedAndLeftAside)
{
    temp_dir dir;
    dir.write("prog.w5asm", std::string(named_program));
    ASSERT_FALSE(assemble(dir, "prog").empty());
    const std::string names = disassemble(dir, {"prog"}).out;
    const std::string plain = disassemble(dir, {"prog", "--no-debug"}).out;
    EXPECT_NE(names, plain);
    // Without the debug file, count is named by its index, 0.
    EXPECT_NE(plain.find("Q, 1, v0\n"), std::string::npos) << plain;

    // A debug file of an earlier build is stale.
    const std::string old_debug = dir.read("prog.w5dbg");
    // The added code section changes the object, so the debug file saved above no longer matches
    // it. The plain output is taken again for the same reason.
    dir.write("prog.w5asm", std::string(named_program) + ".code\nrts\n.cend\n");
    ASSERT_FALSE(assemble(dir, "prog").empty());
    const std::string plain_new = disassemble(dir, {"prog", "--no-debug"}).out;
    dir.write("prog.w5dbg", old_debug);
    const std::pair<std::string, std::string> cases[] = {
        {old_debug, "prog.w5dbg: warning: not used: stale (made for another object file)\n"},
        {"garbage", "prog.w5dbg: warning: not used: not a debug file\n"},
        {old_debug.substr(0, 30), "prog.w5dbg: warning: not used: truncated\n"},
    };
    // A debug file that cannot be used costs only the names: the status stays 0, the text equals
    // that of --no-debug, and the reason goes to standard error. The first 30 bytes of the old
    // file are reported as truncated, not as stale.
    for (const auto &[content, warning] : cases) {
        dir.write("prog.w5dbg", content);
        run_result r = disassemble(dir, {"prog.w5obj"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, plain_new);
        EXPECT_EQ(r.err, warning);
    }
}

TEST(W5dis, PackedObjectWithItsDebugFile)
{
    temp_dir dir;
    dir.write("p.w5asm", std::string(named_program));
    ASSERT_EQ(run_program({build_path("w5asm"), "p", "-pack"}, in_directory(dir.path)).status, 0);
    // The debug file is found only if the whole ".w5obj.bz2" is taken off the name before ".w5dbg"
    // is added.
    run_result r = disassemble(dir, {"p.w5obj.bz2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("B, 12, quote\n"), std::string::npos) << r.out << r.err;
}

TEST(W5dis, OptionsVersionAndHelp)
{
    temp_dir dir;
    run_result r = disassemble(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("w5dis ", 0), 0u);
    r = disassemble(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("w5dis <program>[.w5obj | .w5obj.bz2]\n", 0), 0u);
    EXPECT_EQ(r.err, "options:\n"
                     "  -l             after the name: comments with the source lines (from the debug file)\n"
                     "  --no-debug     after the name: leave the debug file aside\n"
                     "  -?, --help     as the only argument: this text\n"
                     "  --version      as the only argument: the version\n");
    // A wrong option shows the usage, fails, and names the option meant.
    const std::pair<std::vector<std::string>, std::string> wrong[] = {
        {{"prog", "-x"}, "w5dis: error: unknown option '-x'\n"},
        {{"prog", "-L"}, "w5dis: error: unknown option '-L'; did you mean '-l'?\n"},
        {{"prog", "--nodebug"}, "w5dis: error: unknown option '--nodebug'; did you mean '--no-debug'?\n"},
        {{"prog", "--version"}, "w5dis: error: --version is an option only as the only argument\n"},
        {{"prog", "second"}, ""},
    };
    for (const auto &[args, err] : wrong) {
        r = disassemble(dir, args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.out.rfind("w5dis <program>", 0), 0u) << args[1];
        EXPECT_EQ(r.err, err) << args[1];
    }
}

TEST(W5dis, UnwritableStandardOutputIsAFailure)
{
    temp_dir dir;
    dir.write("prog.w5asm", std::string(named_program));
    ASSERT_FALSE(assemble(dir, "prog").empty());
    // Every write to /dev/full fails for lack of space. Output is buffered, so the error may show
    // only at the final flush, and w5dis must check that before it reports success. The shell is
    // there for the redirection.
    run_result r = run_program({"/bin/sh", "-c", build_path("w5dis") + " prog > /dev/full"}, in_directory(dir.path));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "w5dis: error: can't write standard output: No space left on device\n");
}
