// The run-time diagnostics on standard error, end to end on the real
// programs: the report of a CPU's fatal end with and without debug
// information, the exit status of a failed worker, the trace and the profile.
#include "format/data_types.h"
#include "format/debug_file.h"
#include "format/object_file.h"
#include "format/opcodes.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Source lines are numbered from 1; the positions are those w5asm gives the
// instructions.
const char *nested_fault = R"(.data
Q, 1, zero
@, 0, 0
.dend
.code
load, zero, 7, 1
jsr, :outer
intr0, 255, 0, 0, 0
:outer
jsr, :inner
rts
:inner
movi, 0, 2
divi, 1, 2, 3
rts
.cend
)";

debug_info nested_fault_info()
{
    debug_info info;
    info.source = "prog.w5asm";
    info.lines = {{16, 6}, {34, 7}, {43, 8}, {48, 10}, {57, 11}, {58, 13}, {61, 14}, {65, 15}};
    info.labels = {{":outer", 48, 9}, {":inner", 58, 12}};
    info.variables = {{"zero", 11, 1, 0, 2}};
    return info;
}

// Writes prog.w5asm into dir and assembles it with w5asm, which writes
// prog.w5dbg too unless debug is false.
void assemble(const temp_dir &dir, const std::string &source, bool debug = true)
{
    dir.write("prog.w5asm", source);
    run_options in_dir;
    in_dir.cwd = dir.path;
    std::vector<std::string> argv{build_path("w5asm"), "prog"};
    if (!debug) argv.push_back("--no-debug");
    run_result r = run_program(argv, in_dir);
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(dir.exists("prog.w5dbg"), debug);
}

// Writes prog.w5dbg for the object file prog.w5obj in dir.
void write_debug_info(const temp_dir &dir, const debug_info &info)
{
    // The size and checksum of the object's bytes tie a debug file to its program, so prog.w5obj
    // must be assembled first and not change afterwards.
    std::string object = dir.read("prog.w5obj");
    ASSERT_TRUE(write_debug_file(dir.file("prog.w5dbg"), info, object.size(),
                                 object_checksum(reinterpret_cast<const U1 *>(object.data()), object.size())));
}

// "vm prog args" in dir; interpreter: also when the suite runs every VM in native-code mode.
run_result run_in(const temp_dir &dir, const std::string &vm, std::vector<std::string> args, bool interpreter = false)
{
    run_options options;
    options.cwd = dir.path;
    options.env.push_back("HOME=" + dir.path);
    options.interpreter = interpreter;
    args.insert(args.begin(), {build_path(vm), "prog"});
    return run_program(args, options);
}

const std::vector<std::string> both_vms = {"w5vm", "w5vm-bounds"};

// The output without the lines that show stack addresses (they differ from run to run).
std::string without_stack_addresses(const std::string &out)
{
    std::string kept;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // end moves past the newline, so kept lines keep theirs; a last line without a newline
        // runs to the end of out.
        end = end == std::string::npos ? out.size() : end + 1;
        std::string line = out.substr(start, end - start);
        if (line.find(" sp") == std::string::npos) kept += line;
        start = end;
    }
    return kept;
}

// Debug information of prog.w5obj in dir that gives its instructions the
// source lines first_line, first_line + 1, ... (object file offsets are code positions).
debug_info one_line_per_instruction(const temp_dir &dir, S8 first_line)
{
    std::string object = dir.read("prog.w5obj");
    S8 code_size = 0;
    for (int i = 8; i < 16; i++) code_size = code_size << 8 | static_cast<U1>(object[static_cast<size_t>(i)]);
    debug_info info;
    info.version = 1;  // records nothing of the source, which is quoted as it is
    info.source = "prog.w5asm";
    S8 line = first_line;
    for (S8 p = 16; p < code_size; p += instruction_length[static_cast<U1>(object[static_cast<size_t>(p)])])
        info.lines.push_back({p, line++});
    return info;
}

} // namespace

// Faults two calls deep and expects the error line, the source text and one line per open call,
// innermost first. Each round runs once with prog.w5dbg and once without it: the report on
// standard error changes, standard output and status must not.
TEST(FaultReport, NamesFileLineSourceAndCallsWithoutChangingOutputOrStatus)
{
    const std::string with_debug = "prog.w5asm:14: error: FATAL ERROR: divi: division by zero! (CPU 0)\n"
                                   "    divi, 1, 2, 3\n"
                                   "called from prog.w5asm:10 (outer)\n"
                                   "called from prog.w5asm:7\n";
    const std::string without_debug = "prog.w5obj: code position 61: error: FATAL ERROR: divi: division by zero! (CPU 0)\n"
                                      "called from code position 48\n"
                                      "called from code position 34\n";
    for (const std::string &vm : both_vms) {
        for (const std::vector<std::string> &args : {std::vector<std::string>{"-q"}, std::vector<std::string>{}}) {
            temp_dir dir;
            assemble(dir, nested_fault);
            run_result with = run_in(dir, vm, args);
            EXPECT_EQ(with.err, with_debug) << vm;
            std::remove(dir.file("prog.w5dbg").c_str());
            run_result without = run_in(dir, vm, args);
            EXPECT_EQ(without.err, without_debug) << vm;
            EXPECT_EQ(without_stack_addresses(with.out), without_stack_addresses(without.out)) << vm;
            EXPECT_EQ(with.status, 1) << vm;
            EXPECT_EQ(without.status, 1) << vm;
        }
    }
}

TEST(FaultReport, QuotesOnlyTheSourceItWasAssembledFrom)
{
    const std::string report = "prog.w5asm:14: error: FATAL ERROR: divi: division by zero! (CPU 0)\n"
                               "    divi, 1, 2, 3\n"
                               "called from prog.w5asm:10 (outer)\n"
                               "called from prog.w5asm:7\n";
    temp_dir dir;
    assemble(dir, nested_fault);
    // Run from a folder that holds another file of the source's name.
    temp_dir elsewhere;
    elsewhere.write("prog.w5asm", std::string(20, '\n'));
    run_result r = run_program({build_path("w5vm"), dir.file("prog"), "-q"}, {"", elsewhere.path, {"HOME=" + elsewhere.path}});
    EXPECT_EQ(r.err, report);
    // A line added at the top after the assembly: the lines are named, none is quoted.
    dir.write("prog.w5asm", "// a comment\n" + std::string(nested_fault));
    r = run_in(dir, "w5vm", {"-q"});
    EXPECT_EQ(r.err, dir.file("prog.w5asm") + ": warning: source not quoted: changed since it was assembled\n"
                     "prog.w5asm:14: error: FATAL ERROR: divi: division by zero! (CPU 0)\n"
                     "called from prog.w5asm:10 (outer)\n"
                     "called from prog.w5asm:7\n");
    EXPECT_EQ(r.status, 1);
    // A source that is no regular file is not read.
    std::remove(dir.file("prog.w5asm").c_str());
    ASSERT_EQ(mkfifo(dir.file("prog.w5asm").c_str(), 0600), 0);
    r = run_in(dir, "w5vm", {"-q"});
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), dir.file("prog.w5asm") + ": warning: source not quoted: not a regular file");
}

// The debug file is written for the unpacked object before packing, and must still match the
// packed program. Only the first line of the report is compared; with the debug file gone it names
// prog.w5obj.bz2 instead of the source.
TEST(FaultReport, PackedObjectFileFindsItsDebugFile)
{
    temp_dir dir;
    assemble(dir, nested_fault);
    pack_file(dir, "prog.w5obj");
    run_result r = run_in(dir, "w5vm", {"-q"});
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "prog.w5asm:14: error: FATAL ERROR: divi: division by zero! (CPU 0)");
    std::remove(dir.file("prog.w5dbg").c_str());
    r = run_in(dir, "w5vm", {"-q"});
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "prog.w5obj.bz2: code position 61: error: FATAL ERROR: divi: division by zero! (CPU 0)");
}

TEST(FaultReport, UnusableDebugFileGivesOneWarningAndChangesNothingElse)
{
    temp_dir dir;
    assemble(dir, nested_fault);
    std::string object = dir.read("prog.w5obj");
    std::vector<U1> good = encode_debug_file(nested_fault_info(), object.size(),
                                             object_checksum(reinterpret_cast<const U1 *>(object.data()), object.size()));
    std::vector<U1> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<U1> corrupt = good;
    corrupt[corrupt.size() - 3] ^= 0x55;
    std::vector<U1> stale = encode_debug_file(nested_fault_info(), object.size() + 1, 1);
    // Crafted to match the object: a line far past the code, a line inside an
    // instruction, a variable whose size in bytes wraps.
    auto matching = [&](void (*craft)(debug_info &)) {
        debug_info info = nested_fault_info();
        craft(info);
        return encode_debug_file(info, object.size(), object_checksum(reinterpret_cast<const U1 *>(object.data()), object.size()));
    };
    std::vector<U1> past_the_code = matching([](debug_info &i) { i.lines.push_back({90000, 40}); });
    std::vector<U1> inside = matching([](debug_info &i) { i.lines.insert(i.lines.begin() + 1, {i.lines[0].position + 1, 1}); });
    std::vector<U1> huge = matching([](debug_info &i) { i.variables.push_back({"huge", QUADWORD, (S8{1} << 61) + 1, 0, 1}); });
    for (const auto &bytes : {truncated, corrupt, stale, std::vector<U1>{}, past_the_code, inside, huge}) {
        for (const std::string &vm : both_vms) {
            dir.write("prog.w5dbg", bytes);
            run_result r = run_in(dir, vm, {"-q"});
            std::rename(dir.file("prog.w5dbg").c_str(), dir.file("aside.w5dbg").c_str());
            run_result plain = run_in(dir, vm, {"-q"});
            EXPECT_EQ(r.out, plain.out) << vm;
            EXPECT_EQ(r.status, plain.status) << vm;
            ASSERT_TRUE(r.err.starts_with("prog.w5dbg: warning: debug file ignored: ")) << r.err;
            EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), plain.err) << vm;
        }
    }
}

// The first line of each report must name the place and the message. The same pushb to address
// 1000000 appears for both builds, because w5vm-bounds refuses it with a text of its own. In the
// last case the worker starts at position 77, which has no source line, so the report falls back
// to the position although a debug file exists.
TEST(FaultReport, EveryKindOfFatalEndIsReported)
{
    struct fault_case {
        std::string vm;
        std::string code;        // instructions, from source line 6 on
        std::string first_line;  // of the report
    };
    const fault_case cases[] = {
        {"w5vm", "rts\n", "prog.w5asm:6: error: ERROR: jumpstack empty, no more rts! (CPU 0)"},
        {"w5vm", "load, zero, 99, 1\njmpa, 1\n", "prog.w5asm:7: error: FATAL ERROR: jmpa: no instruction at code address 99! (CPU 0)"},
        {"w5vm", "intr0, 200, 0, 0, 0\n", "prog.w5asm:6: error: FATAL ERROR: INTR0: 200 does not exist! (CPU 0)"},
        {"w5vm", "load, zero, 0, 9\nintr0, 3, 9, 9, 0\n", "prog.w5asm:7: error: call module: slot 0, function 0 failed (CPU 0)"},
        {"w5vm", "intr1, 3, 0, 0, 0\n", "prog.w5asm:6: error: FATAL ERROR: data lock: this CPU does not hold the lock! (CPU 0)"},
        {"w5vm", "load, zero, 1000000, 1\npushb, 1, 9, 2\n",
         "prog.w5asm:7: error: FATAL ERROR: pushb: address 1000000 outside of data memory! (CPU 0)"},
        {"w5vm-bounds", "load, zero, 1000000, 1\npushb, 1, 9, 2\n",
         "prog.w5asm:7: error: memory_bounds: FATAL ERROR: variable not found overflow address: 1000000, offset: 0! (CPU 0)"},
        {"w5vm", "load, zero, 0, 9\nload, zero, 77, 1\nintr1, 0, 1, 0, 0\nintr1, 1, 0, 0, 0\nintr0, 255, 9, 0, 0\n",
         "prog.w5obj: code position 77: error: FATAL ERROR: start position 77 is not an instruction! (CPU 1)"},
    };
    for (const fault_case &c : cases) {
        temp_dir dir;
        assemble(dir, ".data\nQ, 1, zero\n@, 0, 0\n.dend\n.code\n" + c.code + ".cend\n");
        run_result r = run_in(dir, c.vm, {"-q"});
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line) << r.out << r.err;
        EXPECT_EQ(r.status, 1) << c.code;
    }
}

// With the debug file, a refused access of the bounds-checking build is
// explained by the variable that the program's address lies in.
TEST(FaultReport, BoundsRefusalNamesTheVariableItsSizeAndTheOffset)
{
    const char *data = ".data\nQ, 1, zero\n@, 0, 0\nB, 208, letters\n@, *, 0\nQ, 4, table\n@, *, 1, 2, 3, 4, ;\n.dend\n.code\n";
    struct { std::string code, note; } cases[] = {
        {"load, letters, 0, 1\nload, zero, 1040, 2\npushb, 1, 2, 3\n",
         "prog.w5asm:12: note: 'letters' is 208 bytes at 8; offset 1040 is past its end\n"},
        {"load, letters, 4, 1\nload, zero, 204, 2\npullb, 3, 1, 2\n",
         "prog.w5asm:12: note: 'letters' is 208 bytes at 8; address 12 + offset 204 is past its end\n"},
        {"load, table, 0, 1\nload, zero, 3, 2\npushqw, 1, 2, 3\n",
         "prog.w5asm:12: note: 'table' holds elements of 8 bytes; offset 3 is not a multiple of 8\n"},
        {"load, zero, 1000000, 1\npushb, 1, 9, 2\n", ""},  // in no variable
    };
    for (const auto &c : cases) {
        for (bool debug : {true, false}) {
            temp_dir dir;
            assemble(dir, data + c.code + "intr0, 255, 0, 0, 0\n.cend\n", debug);
            run_result r = run_in(dir, "w5vm-bounds", {"-q"});
            const size_t note = r.err.find(": note: ");
            const std::string line = note == std::string::npos ? "" : r.err.substr(r.err.rfind('\n', note) + 1);
            EXPECT_EQ(line, debug ? c.note : "") << c.code << r.err;
            EXPECT_EQ(r.status, 1) << c.code;
            EXPECT_NE(r.out.find("memory_bounds: FATAL ERROR: "), std::string::npos) << r.out;
        }
    }
}

TEST(FaultReport, FailedWorkerNamesItsCpuAndFailsTheRun)
{
    // CPU 1 ends on an unknown service; CPU 0 joins it and ends with 0.
    const char *source = R"(.data
Q, 1, zero
@, 0, 0
.dend
.code
loadl, :worker, 1
intr1, 0, 1, 0, 0
intr1, 1, 0, 0, 0
load, zero, 0, 2
intr0, 255, 2, 0, 0
:worker
intr0, 200, 0, 0, 0
)";
    temp_dir dir;
    assemble(dir, std::string(source) + ".cend\n");
    run_result r = run_in(dir, "w5vm", {"-q"});
    EXPECT_EQ(r.err, "prog.w5asm:12: error: FATAL ERROR: INTR0: 200 does not exist! (CPU 1)\n"
                     "    intr0, 200, 0, 0, 0\n"
                     "started by CPU 0 at prog.w5asm:7\n");
    // CPU 0 itself ends with 0, but after a fatal end of any CPU exit_status never gives 0.
    EXPECT_EQ(r.status, 1) << r.out;
}

namespace {

// Adds 2 to register 2 twice in a loop, prints 4 and ends with 0.
const char *counting_loop = R"(.data
Q, 1, zero
@, 0, 0
.dend
.code
load, zero, 2, 1
load, zero, 0, 2
:loop
addi, 2, 1, 2
inclsijmpi, 3, 1, :loop
intr0, 4, 2, 0, 0
intr0, 255, 9, 0, 0
.cend
)";

// Register 1 holds the bound 2. The first pass makes I2 2 and I3 1, and as 1 < 2 the jump goes
// back to 52; the second makes them 4 and 2, and the loop ends. That is 2 loads, 2 * 2 loop
// instructions and 2 services: 8 lines, the total the profile test expects too.
const std::string counting_loop_trace = "CPU 0  16  prog.w5asm:6  load, zero, 2, 1  -> I1 = 2\n"
                                        "CPU 0  34  prog.w5asm:7  load, zero, 0, 2  -> I2 = 0\n"
                                        "CPU 0  52  prog.w5asm:9  addi, 2, 1, 2  -> I2 = 2\n"
                                        "CPU 0  56  prog.w5asm:10  inclsijmpi, 3, 1, :loop  -> I3 = 1\n"
                                        "CPU 0  52  prog.w5asm:9  addi, 2, 1, 2  -> I2 = 4\n"
                                        "CPU 0  56  prog.w5asm:10  inclsijmpi, 3, 1, :loop  -> I3 = 2\n"
                                        "CPU 0  67  prog.w5asm:11  intr0, 4, 2, 0, 0\n"
                                        "CPU 0  72  prog.w5asm:12  intr0, 255, 9, 0, 0\n";

} // namespace

TEST(Trace, ShowsEveryInstructionWithItsLineAndWritesInBothBuilds)
{
    for (const std::string &vm : both_vms) {
        temp_dir dir;
        assemble(dir, counting_loop);
        run_result plain = run_in(dir, vm, {"-q"});
        run_result traced = run_in(dir, vm, {"-q", "-T"});
        EXPECT_EQ(traced.err, counting_loop_trace) << vm;
        EXPECT_EQ(traced.out, plain.out) << vm;
        EXPECT_EQ(traced.status, plain.status) << vm;

        // Without a count after -T there is no limit; here it is 3. The expected text is the full
        // trace cut before its fourth line, plus the notice of the limit. The program itself runs
        // on to its normal end, so its output is complete.
        run_result limited = run_in(dir, vm, {"-T", "3", "-q"});
        EXPECT_EQ(limited.err, counting_loop_trace.substr(0, counting_loop_trace.find("CPU 0  56  prog.w5asm:10  inclsijmpi, 3, 1, :loop  -> I3 = 1\n")) +
                                   "trace: limit of 3 instructions reached\n")
            << vm;
        EXPECT_EQ(limited.out, plain.out) << vm;
    }
}

// Each CPU has 2000 passes of 2 instructions, 4000 in its loop, so 300 is reached long before the
// work is done. The limit holds for all CPUs together, hence exactly 300 lines whatever the split.
TEST(Trace, LimitOnSeveralCpusEndsWithEveryLineShowingItsOwnWrites)
{
    // Both CPUs count to 2000 in a loop whose instructions write one register each.
    const char *source = R"(.data
Q, 1, zero
@, 0, 0
.dend
.code
loadl, :worker, 1
intr1, 0, 1, 0, 0
load, zero, 2000, 5
:loop0
addi, 3, 5, 4
inclsijmpi, 6, 5, :loop0
intr1, 1, 0, 0, 0
intr0, 255, 9, 0, 0
:worker
load, zero, 2000, 5
:loop1
addi, 3, 5, 4
inclsijmpi, 6, 5, :loop1
intr1, 255, 9, 0, 0
.cend
)";
    temp_dir dir;
    assemble(dir, source);
    // Which CPU reaches the limit, and when, varies with scheduling, so one run alone would prove
    // little.
    for (int run = 0; run < 5; run++) {
        run_result r = run_in(dir, "w5vm", {"-q", "-T", "300"});
        EXPECT_EQ(r.status, 0);
        ASSERT_TRUE(r.err.ends_with("\ntrace: limit of 300 instructions reached\n")) << r.err;
        size_t lines = 0;
        for (size_t start = 0, end; (end = r.err.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = r.err.substr(start, end - start);
            if (!line.starts_with("CPU ")) continue;
            lines++;
            // One register at most: a line finished late would show the writes of later instructions too.
            EXPECT_EQ(line.find(", I"), std::string::npos) << line;
        }
        EXPECT_EQ(lines, 300u);
    }
}

// Without names the operands appear as numbers: the variable zero as its offset 0 and :loop as the
// code position 52.
TEST(Trace, WithoutDebugInformationShowsPositionsAndNumbers)
{
    temp_dir dir;
    assemble(dir, counting_loop, false);
    run_result r = run_in(dir, "w5vm", {"-q", "-T", "4"});
    EXPECT_EQ(r.err, "CPU 0  16  load, 0, 2, 1  -> I1 = 2\n"
                     "CPU 0  34  load, 0, 0, 2  -> I2 = 0\n"
                     "CPU 0  52  addi, 2, 1, 2  -> I2 = 2\n"
                     "CPU 0  56  inclsijmpi, 3, 1, 52  -> I3 = 1\n"
                     "trace: limit of 4 instructions reached\n");
}

// trace_count 0 means no limit inside the VM, so the command line has to refuse a 0 from the user.
// The empty output shows that the program did not get to print its result.
TEST(Trace, CountMustBePositive)
{
    temp_dir dir;
    assemble(dir, counting_loop);
    run_result r = run_in(dir, "w5vm", {"-q", "-T", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR: -T: the count of instructions to trace must be at least 1!\n");
}

TEST(Profile, CountsBySourceLineOrPositionPerCpuAndInTotal)
{
    temp_dir dir;
    assemble(dir, counting_loop, false);
    run_result plain = run_in(dir, "w5vm", {"-q"});
    // Counts of executed instructions: the interpreter's profile (under -J it samples).
    run_result profiled = run_in(dir, "w5vm-bounds", {"-q", "-P"}, true);
    EXPECT_EQ(profiled.err, "profile of CPU 0: 8 instructions\n"
                            "  instructions  share  where\n"
                            "             2  25.0%  code position 52  addi, 2, 1, 2\n"
                            "             2  25.0%  code position 56  inclsijmpi, 3, 1, 52\n"
                            "             1  12.5%  code position 16  load, 0, 2, 1\n"
                            "             1  12.5%  code position 34  load, 0, 0, 2\n"
                            "             1  12.5%  code position 67  intr0, 4, 2, 0, 0\n"
                            "             1  12.5%  code position 72  intr0, 255, 9, 0, 0\n");
    EXPECT_EQ(profiled.out, plain.out);
    EXPECT_EQ(profiled.status, plain.status);

    // A worker runs the loop's body once more; lines gather their instructions.
    const char *two_cpus = R"(.data
Q, 1, zero
@, 0, 0
.dend
.code
loadl, :worker, 1
intr1, 0, 1, 0, 0
intr1, 1, 0, 0, 0
:worker
load, zero, 2, 1
load, zero, 0, 2
intr0, 255, 9, 0, 0
.cend
)";
    assemble(dir, two_cpus);
    debug_info info = one_line_per_instruction(dir, 6);
    for (size_t i = 3; i < info.lines.size(); i++) info.lines[i].line = 10;  // the worker's lines as one
    write_debug_info(dir, info);
    run_result r = run_in(dir, "w5vm", {"-q", "-P"}, true);
    EXPECT_EQ(r.err, "profile of CPU 0: 6 instructions\n"
                     "  instructions  share  where\n"
                     "             3  50.0%  prog.w5asm:10  load, zero, 2, 1\n"
                     "             1  16.7%  prog.w5asm:6  loadl, :worker, 1\n"
                     "             1  16.7%  prog.w5asm:7  intr1, 0, 1, 0, 0\n"
                     "             1  16.7%  prog.w5asm:8  intr1, 1, 0, 0, 0\n"
                     "profile of CPU 1: 3 instructions\n"
                     "  instructions  share  where\n"
                     "             3 100.0%  prog.w5asm:10  load, zero, 2, 1\n"
                     "profile of all CPUs: 9 instructions\n"
                     "  instructions  share  where\n"
                     "             6  66.7%  prog.w5asm:10  load, zero, 2, 1\n"
                     "             1  11.1%  prog.w5asm:6  loadl, :worker, 1\n"
                     "             1  11.1%  prog.w5asm:7  intr1, 0, 1, 0, 0\n"
                     "             1  11.1%  prog.w5asm:8  intr1, 1, 0, 0, 0\n")
        << r.out;
}

TEST(Profile, EndOfCodeIsNoInstruction)
{
    // The CPU runs off the end of the code: the dispatch there is counted by
    // nothing, and the counter past the last position is the table's own.
    temp_dir dir;
    assemble(dir, ".data\nQ, 1, zero\n@, *, 0\n.dend\n.code\nload, zero, 1, 1\n.cend\n");
    run_result r = run_in(dir, "w5vm", {"-q", "-P"}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.substr(r.err.find("profile of")), "profile of CPU 0: 1 instructions\n"
                                                     "  instructions  share  where\n"
                                                     "             1 100.0%  prog.w5asm:6  load, zero, 1, 1\n");
}

namespace {

// One table of a profile report.
struct profile_table {
    std::string title;  // "CPU 0", "all CPUs"
    std::string unit;   // "instructions" or "samples"
    long long total = 0;
    std::vector<std::pair<long long, std::string>> rows;  // count and where, as listed
};

// The tables of a report on standard error (after any other lines). Every
// line of a table must be laid out as the interpreter's profile lays it out,
// with shares that match the counts and counts that add up to the total.
std::vector<profile_table> profile_tables(const std::string &err)
{
    static const std::regex heading(R"(profile of (CPU \d+|all CPUs): (\d+) (instructions|samples))");
    static const std::regex count(R"( *\d+)"), share(R"( *\d+\.\d%)");
    std::vector<profile_table> tables;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, heading)) {
            tables.push_back({m[1], m[3], std::stoll(m[2]), {}});
            char columns[64];
            std::snprintf(columns, sizeof columns, "%14s %6s  %s", tables.back().unit.c_str(), "share", "where");
            EXPECT_TRUE(std::getline(lines, line) && line == columns) << line;
            continue;
        }
        if (tables.empty()) continue;
        profile_table &t = tables.back();
        bool laid_out = line.size() > 23 && std::regex_match(line.substr(0, 14), count) && line[14] == ' ' &&
                        std::regex_match(line.substr(15, 6), share) && line.substr(21, 2) == "  ";
        EXPECT_TRUE(laid_out) << "not a row of the profile: " << line;
        if (!laid_out) continue;
        long long n = std::stoll(line.substr(0, 14));
        EXPECT_NEAR(std::stod(line.substr(15, 5)), 100.0 * static_cast<double>(n) / static_cast<double>(t.total), 0.051) << line;
        t.rows.push_back({n, line.substr(23)});
    }
    for (const profile_table &t : tables) {
        long long sum = 0;
        for (const auto &[n, where] : t.rows) sum += n;
        if (t.rows.size() < 20) {
            EXPECT_EQ(sum, t.total) << t.title;
        }
    }
    return tables;
}

// The samples of the rows whose place is one of wheres.
long long samples_at(const profile_table &t, const std::set<std::string> &wheres)
{
    long long n = 0;
    for (const auto &[count, where] : t.rows) n += wheres.contains(where) ? count : 0;
    return n;
}

// A cold loop of 1000 steps, then two hot loops of as many steps as the
// variable steps holds (which differs from run to run while the
// instructions stay the same): one with data accesses, which native code
// runs as a copy without address checks, and one that calls a small
// subroutine, which native code takes into its caller.
std::string hot_and_cold(long long steps)
{
    return R"(.data
Q, 1, zero
@, *, 0
Q, 1, steps
@, *, )" + std::to_string(steps) + R"(
Q, 1, cell
@, *, 0
.dend
.code
load, zero, 1000, 5
load, steps, 0, 6
pushqw, 6, 0, 2
:cold
muli, 4, 3, 4
inclsijmpi, 3, 5, :cold
load, zero, 0, 3
load, cell, 0, 7
:hot
pushqw, 7, 0, 8
addi, 8, 3, 8
pullqw, 8, 7, 0
inclsijmpi, 3, 2, :hot
load, zero, 0, 3
:calls
jsr, :leaf
inclsijmpi, 3, 2, :calls
intr0, 4, 4, 0, 0
intr0, 255, 0, 0, 0
:leaf
muli, 4, 3, 4
addi, 4, 3, 4
rts
.cend
)";
}

const std::set<std::string> accessing_loop = {"prog.w5asm:19  pushqw, 7, 0, 8", "prog.w5asm:20  addi, 8, 3, 8",
                                              "prog.w5asm:21  pullqw, 8, 7, 0", "prog.w5asm:22  inclsijmpi, 3, 2, :hot"};
const std::set<std::string> calling_loop = {"prog.w5asm:25  jsr, :leaf", "prog.w5asm:26  inclsijmpi, 3, 2, :calls"};
const std::set<std::string> subroutine = {"prog.w5asm:30  muli, 4, 3, 4", "prog.w5asm:31  addi, 4, 3, 4", "prog.w5asm:32  rts"};

std::set<std::string> hot_lines()
{
    std::set<std::string> lines = accessing_loop;
    lines.insert(calling_loop.begin(), calling_loop.end());
    lines.insert(subroutine.begin(), subroutine.end());
    return lines;
}

// Steps of hot loops that run for a few tenths of a second of CPU time as
// native code: tens of samples.
constexpr long long hot_steps = 100000000;

// The thread sanitizer holds a signal back until the thread calls a function
// it watches, and keeps one of a kind meanwhile: a loop of compiled code gets
// about one sample, and the next ones land in the calls after it. Where the
// samples land is then no measure of where the time went.
#if defined(__SANITIZE_THREAD__)
constexpr bool samples_show_the_time = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool samples_show_the_time = false;
#else
constexpr bool samples_show_the_time = true;
#endif
#else
constexpr bool samples_show_the_time = true;
#endif

} // namespace

TEST(SampledProfile, HotLoopGetsTheSamplesOnInstructionLinesInTheInterpretersLayout)
{
    temp_dir dir;
    // The interpreter's profile of a short run lists every instruction's line.
    assemble(dir, hot_and_cold(3));
    std::vector<profile_table> counted = profile_tables(run_in(dir, "w5vm", {"-q", "-P"}, true).err);
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0].unit, "instructions");
    std::set<std::string> instruction_lines;
    for (const auto &[n, where] : counted[0].rows) instruction_lines.insert(where);
    EXPECT_EQ(instruction_lines.size(), 19u);
    // With -T the interpreter runs under -J too, and -P counts its instructions.
    run_result traced = run_in(dir, "w5vm", {"-q", "-J", "-T", "1", "-P"});
    EXPECT_EQ(traced.err.substr(traced.err.find("profile of")), run_in(dir, "w5vm", {"-q", "-P"}, true).err);
    // The compiled code is the same with -P (but for the addresses of tables,
    // which move from run to run).
    auto machine_code = [&](const std::vector<std::string> &args) {
        std::string err = run_in(dir, "w5vm", args).err;
        return std::regex_replace(err.substr(0, err.find("profile of")), std::regex("[0-9]{9,}"), "N");
    };
    std::string code = machine_code({"-q", "-Jdump"});
    EXPECT_NE(code.find("prog.w5asm:20 (position"), std::string::npos) << code;
    EXPECT_EQ(machine_code({"-q", "-Jdump", "-P"}), code);

    assemble(dir, hot_and_cold(hot_steps));
    for (const std::string &vm : both_vms) {
        run_result sampled = run_in(dir, vm, {"-q", "-J", "-P"});
        run_result plain = run_in(dir, vm, {"-q", "-J"});
        EXPECT_EQ(sampled.out, plain.out);
        EXPECT_EQ(sampled.status, 0);
        std::vector<profile_table> tables = profile_tables(sampled.err);
        ASSERT_EQ(tables.size(), 1u) << sampled.err;
        const profile_table &t = tables[0];
        EXPECT_EQ(t.title, "CPU 0");
        EXPECT_EQ(t.unit, "samples");
        ASSERT_FALSE(t.rows.empty()) << vm;
        if (samples_show_the_time) {
            EXPECT_TRUE(hot_lines().contains(t.rows[0].second)) << sampled.err;
            EXPECT_GT(2 * samples_at(t, hot_lines()), t.total) << sampled.err;
            // Where the copy of a loop and a subroutine taken in run: their own lines.
            EXPECT_GT(samples_at(t, accessing_loop), 0) << sampled.err;
            EXPECT_GT(samples_at(t, subroutine), 0) << sampled.err;
        }
        for (const auto &[n, where] : t.rows)
            EXPECT_TRUE(instruction_lines.contains(where) || where == "the VM's own code, outside the program and its service calls")
                << where;
    }
}

TEST(SampledProfile, EachCpuHasItsTableAndAllTogetherTheirSum)
{
    // CPU 0 starts CPU 1, each runs a hot loop of its own (of two
    // instructions, so four times the steps), CPU 0 joins CPU 1.
    const std::string source = R"(.data
Q, 1, zero
@, 0, 0
.dend
.code
loadl, :worker, 1
intr1, 0, 1, 0, 0
load, zero, )" + std::to_string(4 * hot_steps) + R"(, 2
:hot0
addi, 4, 3, 4
inclsijmpi, 3, 2, :hot0
intr1, 1, 0, 0, 0
intr0, 255, 0, 0, 0
:worker
load, zero, )" + std::to_string(4 * hot_steps) + R"(, 2
:hot1
subi, 4, 3, 4
inclsijmpi, 3, 2, :hot1
intr1, 255, 0, 0, 0
.cend
)";
    temp_dir dir;
    assemble(dir, source);
    run_result r = run_in(dir, "w5vm", {"-q", "-J", "-P"});
    EXPECT_EQ(r.status, 0);
    std::vector<profile_table> tables = profile_tables(r.err);
    ASSERT_EQ(tables.size(), 3u) << r.err;
    const std::set<std::string> hot0 = {"prog.w5asm:10  addi, 4, 3, 4", "prog.w5asm:11  inclsijmpi, 3, 2, :hot0"};
    const std::set<std::string> hot1 = {"prog.w5asm:17  subi, 4, 3, 4", "prog.w5asm:18  inclsijmpi, 3, 2, :hot1"};
    EXPECT_EQ(tables[0].title, "CPU 0");
    EXPECT_EQ(tables[1].title, "CPU 1");
    EXPECT_EQ(tables[2].title, "all CPUs");
    if (samples_show_the_time) {
        EXPECT_GT(2 * samples_at(tables[0], hot0), tables[0].total) << r.err;
        EXPECT_GT(2 * samples_at(tables[1], hot1), tables[1].total) << r.err;
    }
    EXPECT_EQ(samples_at(tables[0], hot1), 0) << r.err;
    EXPECT_EQ(samples_at(tables[1], hot0), 0) << r.err;
    EXPECT_EQ(tables[2].total, tables[0].total + tables[1].total);
    EXPECT_EQ(samples_at(tables[2], hot0), samples_at(tables[0], hot0));
    EXPECT_EQ(samples_at(tables[2], hot1), samples_at(tables[1], hot1));
}

TEST(SampledProfile, TimeOutsideTheCompiledCodeCountsForTheInstructionThatCalledIt)
{
    // Ten million calls of the clock service or of a math module function:
    // nearly all the time is spent outside the compiled code.
    const std::string head = ".data\nQ, 1, zero\n@, *, 0\nB, 16, math\n@, *, \"w5math\"\nB, 16, cos\n@, *, \"cosdouble\"\n"
                             ".dend\n.code\nload, math, 0, 50\nintr0, 0, 50, 0, 0\nload, cos, 0, 50\nintr0, 2, 0, 0, 50\n"
                             "load, zero, 10000000, 2\n:loop\n";
    const std::string tail = "inclsijmpi, 3, 2, :loop\nintr0, 255, 0, 0, 0\n.cend\n";
    struct {
        std::string body, caller;
    } cases[] = {
        {"intr0, 17, 7, 8, 9\n", "prog.w5asm:16  intr0, 17, 7, 8, 9"},
        {"stpushd, 13\nintr0, 3, 0, 0, 0\nstpopd, 13\n", "prog.w5asm:17  intr0, 3, 0, 0, 0"},
    };
    for (const auto &c : cases) {
        temp_dir dir;
        assemble(dir, head + c.body + tail);
        run_result r = run_in(dir, "w5vm", {"-q", "-J", "-P"});
        EXPECT_EQ(r.status, 0) << r.out;
        std::vector<profile_table> tables = profile_tables(r.err);
        ASSERT_EQ(tables.size(), 1u) << r.err;
        ASSERT_FALSE(tables[0].rows.empty());
        if (!samples_show_the_time) continue;
        EXPECT_EQ(tables[0].rows[0].second, c.caller) << r.err;
        EXPECT_GT(2 * tables[0].rows[0].first, tables[0].total) << r.err;
    }
}

TEST(SampledProfile, FaultEndsTheRunWithItsReportAndOneProfile)
{
    temp_dir dir;
    std::string source = hot_and_cold(hot_steps);
    source.replace(source.find("intr0, 4, 4, 0, 0"), 17, "divi, 4, 0, 4");
    assemble(dir, source);
    run_result r = run_in(dir, "w5vm", {"-q", "-J", "-P"});
    EXPECT_EQ(r.status, 1);
    const std::string fault = "prog.w5asm:27: error: FATAL ERROR: divi: division by zero! (CPU 0)\n";
    EXPECT_EQ(r.err.substr(0, fault.size()), fault) << r.err;
    EXPECT_EQ(r.err.find("profile of"), r.err.rfind("profile of")) << r.err;
    std::vector<profile_table> tables = profile_tables(r.err);
    ASSERT_EQ(tables.size(), 1u) << r.err;
    if (samples_show_the_time) {
        EXPECT_GT(2 * samples_at(tables[0], hot_lines()), tables[0].total) << r.err;
    }
}

namespace {

// True when a thread of process pid is in one of the kernel calls (x86-64
// numbers), and its first argument is first_argument when that is not -1.
bool thread_in_call(pid_t pid, std::initializer_list<long> calls, long first_argument = -1)
{
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent *entry = readdir(dir)) {
        // The kernel's syscall file of a thread starts with the call number in decimal, followed
        // by the arguments in hexadecimal: a read on descriptor 0 starts with 0 0x0.
        std::ifstream syscall(tasks + "/" + entry->d_name + "/syscall");
        long number = -1;
        std::string argument;
        // A running thread shows the word running instead of a number, so the extraction fails and
        // the thread is skipped.
        if (!(syscall >> number >> argument)) continue;
        bool call = std::find(calls.begin(), calls.end(), number) != calls.end();
        found = found || (call && (first_argument < 0 || std::stol(argument, nullptr, 16) == first_argument));
    }
    closedir(dir);
    return found;
}

// The VM's sleep reaches the kernel as clock_nanosleep (a sanitizer's own
// thread may sleep in nanosleep meanwhile).
constexpr long read_call = 0, clock_nanosleep_call = 230;

// "w5vm prog -q <args>" running in dir with pipes for its three streams.
struct vm_process {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;

    vm_process(const temp_dir &dir, const std::vector<std::string> &args)
    {
        int i[2], o[2], e[2];
        if (pipe(i) != 0 || pipe(o) != 0 || pipe(e) != 0) return;
        std::vector<std::string> argv_text{build_path("w5vm"), "prog", "-q"};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            dup2(i[0], 0);
            dup2(o[1], 1);
            dup2(e[1], 2);
            for (int fd : {i[0], i[1], o[0], o[1], e[0], e[1]}) if (fd > 2) close(fd); // a pipe may have taken a closed standard number
            if (chdir(dir.path.c_str()) != 0) _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (int fd : {i[0], o[1], e[1]}) close(fd);
        in = i[1];
        out = o[0];
        err = e[0];
    }

    // Waits (at most ten seconds) until the condition on the process holds.
    template <typename condition> bool wait_until(condition holds)
    {
        for (int k = 0; k < 2000; k++) {
            if (holds(pid)) return true;
            usleep(5000);
        }
        return false;
    }

    void write_input(const std::string &text)
    {
        if (write(in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE() << "no input written";
    }

    // What standard error holds now, without waiting for more.
    std::string read_errors_available()
    {
        std::string errors;
        char buf[4096];
        pollfd ready{err, POLLIN, 0};
        // A timeout of 0 makes poll return at once, so an empty pipe ends the loop where a plain
        // read would block.
        while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
            ssize_t n = read(err, buf, sizeof buf);
            if (n <= 0) break;
            errors.append(buf, static_cast<size_t>(n));
        }
        return errors;
    }

    enum class read_end { found, ended, silent };

    // Reads standard output until it holds text, it ends, or nothing comes
    // for twenty seconds (which the tests take as a failure, not a hang).
    read_end read_output(std::string &output, const std::string &text)
    {
        char buf[4096];
        pollfd ready{out, POLLIN, 0};
        while (output.find(text) == std::string::npos) {
            if (poll(&ready, 1, 20000) != 1) return read_end::silent;
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return read_end::ended;
            output.append(buf, static_cast<size_t>(n));
        }
        return read_end::found;
    }

    bool read_until(std::string &output, const std::string &text) { return read_output(output, text) == read_end::found; }

    // Ends the input, collects both outputs and the status; kill first kills
    // the VM, and so does an output that does not end.
    run_result finish(std::string output, bool kill_first)
    {
        if (kill_first) kill(pid, SIGKILL);
        close(in);
        if (read_output(output, std::string(1, '\0')) == read_end::silent) {
            ADD_FAILURE() << "w5vm did not end";
            kill(pid, SIGKILL);
            read_output(output, std::string(1, '\0'));
        }
        close(out);
        std::string errors;
        char buf[4096];
        ssize_t n;
        while ((n = read(err, buf, sizeof buf)) > 0) errors.append(buf, static_cast<size_t>(n));
        close(err);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return {output, errors, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
    }
};

// Runs the VM until one of its threads sleeps in the kernel, sends the
// interrupt signal and answers "y" to the question.
run_result interrupt_when_asleep(const temp_dir &dir, const std::vector<std::string> &args)
{
    vm_process vm(dir, args);
    if (!vm.wait_until([](pid_t pid) { return thread_in_call(pid, {clock_nanosleep_call}); }))
        return vm.finish("", true);
    kill(vm.pid, SIGINT);
    std::string output;
    // The question is flushed before the answer is read.
    if (!vm.read_until(output, "exit now (y/n)? ")) {
        ADD_FAILURE() << "no question";
        return vm.finish(output, true);
    }
    vm.write_input("y\n");
    return vm.finish(output, false);
}

} // namespace

TEST(FaultReport, ObjectFileChangedDuringTheRunIsNotMatchedToItsNewDebugFile)
{
    // Reads a number, then divides by zero; meanwhile the program is rebuilt
    // with a line more, and its new debug file matches only the new object.
    const std::string source = ".data\nQ, 1, zero\n@, 0, 0\n.dend\n.code\nintr0, 9, 1, 0, 0\nmovi, 0, 2\ndivi, 1, 2, 3\n.cend\n";
    temp_dir dir;
    assemble(dir, source);
    vm_process vm(dir, {});
    // A read on descriptor 0 means the program is loaded and waits for its number, so the files
    // can now change under it.
    ASSERT_TRUE(vm.wait_until([](pid_t pid) { return thread_in_call(pid, {read_call}, 0); }));
    // Renaming leaves the loaded file itself untouched, so w5asm creates a new prog.w5obj beside
    // it.
    std::rename(dir.file("prog.w5obj").c_str(), dir.file("old.w5obj").c_str());
    assemble(dir, source.substr(0, source.find("intr0")) + "movi, 0, 3\n" + source.substr(source.find("intr0")));
    vm.write_input("5\n");
    run_result r = vm.finish("", false);
    EXPECT_EQ(r.status, 1);
    // Position 24 belongs to the old program: 16 plus 5 bytes of intr0 and 3 of movi. In the
    // rebuilt one divi stands at 27, so its debug file would point at the wrong instruction.
    EXPECT_EQ(r.err, "prog.w5dbg: warning: debug file ignored: stale (made for another object file)\n"
                     "prog.w5obj: code position 24: error: FATAL ERROR: divi: division by zero! (CPU 0)\n");
}

TEST(InterruptQuestion, ShowsWhereEachRunningCpuIs)
{
    // CPU 0 starts CPU 1, waits until CPU 1 has raised a flag and sleeps;
    // CPU 1 raises the flag and spins.
    const char *source = R"(.data
Q, 1, flag
@, 0, 0
.dend
.code
loadl, :worker, 1
intr1, 0, 1, 0, 0
load, flag, 0, 2
:wait
pushqw, 2, 0, 3
noti, 3, 4
jmpi, 4, :wait
load, flag, 1000000, 5
intr0, 8, 5, 0, 0
intr0, 255, 9, 0, 0
:worker
load, flag, 1, 6
load, flag, 0, 2
pullqw, 6, 2, 0
:spin
jmp, :spin
.cend
)";
    temp_dir dir;
    assemble(dir, source);
    const std::string cpu0 = "CPU 0: prog.w5asm:14: intr0, 8, 5, 0, 0 (in the service call)\n";

    // Runs once on the ordinary interpreter and once on the observed one, as -P installs the
    // observer; the answer must be the same.
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, std::vector<std::string>{"-P"}}) {
        // CPU 0 sleeps only after it has seen the flag, so by the time of the signal CPU 1 has
        // stored it and has only its loop left.
        run_result r = interrupt_when_asleep(dir, args);
        EXPECT_EQ(r.err, cpu0 + "CPU 1: prog.w5asm:21: jmp, :spin\n") << r.out;
        EXPECT_EQ(r.status, 1);
    }
}

TEST(InterruptQuestion, ShowsWhereComputingCpusAre)
{
    // CPU 0 starts CPU 1, and each spins in a loop of its own. Until both
    // are in their loops the answer is "n" and the question comes again.
    const char *source = R"(.data
Q, 1, unused
@, 0, 0
.dend
.code
loadl, :worker, 1
intr1, 0, 1, 0, 0
:spin0
jmp, :spin0
:worker
jmp, :worker
.cend
)";
    temp_dir dir;
    assemble(dir, source);
    const std::string positions = "CPU 0: prog.w5asm:9: jmp, :spin0\nCPU 1: prog.w5asm:11: jmp, :worker\n";
    const std::string running = "CPU 0: running (its position is followed with -T or -P)\n"
                                "CPU 1: running (its position is followed with -T or -P)\n";
    struct { std::vector<std::string> args; std::string err; } cases[] = {
        {{}, positions},
        {{"-P"}, positions},
        {{"-T", "3"}, positions}, // past the trace's limit positions are no longer followed
        {{"-J"}, running},
        {{"-J", "-P"}, positions}, // where the last sample found each CPU
    };
    for (const auto &c : cases) {
        vm_process vm(dir, c.args);
        if (!vm.wait_until(blocks_interrupt_signal)) {
            ADD_FAILURE() << "w5vm never watched for the interrupt";
            vm.finish("", true);
            continue;
        }
        std::string lines;
        for (auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             lines != c.err && std::chrono::steady_clock::now() < give_up;) {
            kill(vm.pid, SIGINT);
            std::string output;
            if (!vm.read_until(output, "exit now (y/n)? ")) {
                ADD_FAILURE() << "no question";
                break;
            }
            // The lines are written before the question, so they are all there now.
            lines = vm.read_errors_available();
            vm.write_input(lines == c.err ? "y\n" : "n\n");
        }
        run_result r = vm.finish("", false);
        EXPECT_EQ(lines, c.err) << (c.args.empty() ? "no option" : c.args[0]);
        EXPECT_EQ(r.status, 1) << r.err;
    }
}
