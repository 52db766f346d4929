// The run-time diagnostics on standard error, end to end on the real
// programs: the report of a CPU's fatal end with and without debug
// information, the exit status of a failed worker, the trace and the profile.
#include "format/debug_file.h"
#include "format/object_file.h"
#include "format/opcodes.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>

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

// Writes prog.w5asm into dir and assembles it with w5asm.
void assemble(const temp_dir &dir, const std::string &source)
{
    dir.write("prog.w5asm", source);
    run_options in_dir;
    in_dir.cwd = dir.path;
    run_result r = run_program({build_path("w5asm"), "prog"}, in_dir);
    ASSERT_EQ(r.status, 0) << r.out;
}

// Writes prog.w5dbg for the object file prog.w5obj in dir.
void write_debug_info(const temp_dir &dir, const debug_info &info)
{
    std::string object = dir.read("prog.w5obj");
    ASSERT_TRUE(write_debug_file(dir.file("prog.w5dbg"), info, object.size(),
                                 object_checksum(reinterpret_cast<const U1 *>(object.data()), object.size())));
}

run_result run_in(const temp_dir &dir, const std::string &vm, std::vector<std::string> args)
{
    run_options options;
    options.cwd = dir.path;
    options.env.push_back("HOME=" + dir.path);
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
    info.source = "prog.w5asm";
    S8 line = first_line;
    for (S8 p = 16; p < code_size; p += instruction_length[static_cast<U1>(object[static_cast<size_t>(p)])])
        info.lines.push_back({p, line++});
    return info;
}

} // namespace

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
            write_debug_info(dir, nested_fault_info());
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
    for (const auto &bytes : {truncated, corrupt, stale, std::vector<U1>{}}) {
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
        write_debug_info(dir, one_line_per_instruction(dir, 6));
        run_result r = run_in(dir, c.vm, {"-q"});
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line) << r.out << r.err;
        EXPECT_EQ(r.status, 1) << c.code;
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
    debug_info info = one_line_per_instruction(dir, 6);
    info.lines.back().line = 12;
    write_debug_info(dir, info);
    run_result r = run_in(dir, "w5vm", {"-q"});
    EXPECT_EQ(r.err, "prog.w5asm:12: error: FATAL ERROR: INTR0: 200 does not exist! (CPU 1)\n"
                     "    intr0, 200, 0, 0, 0\n");
    EXPECT_EQ(r.status, 1) << r.out;
}
