// Fuzz target: a w5db session over a crafted object and a debug file made to
// match it (fuzz/matched_debug_file.h); the rest of the input is the
// commands, one a line. The program is loaded as w5db loads it and never
// started: commands that would run it are left out, so breakpoints,
// watchpoints, print, x, list, info and display meet the crafted tables.
#include "debugger/commands.h"
#include "debugger/control.h"
#include "debugger/session.h"
#include "fuzz/matched_debug_file.h"
#include "fuzz/scratch_dir.h"
#include "vm/core.h"
#include "vm/modules.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {
const std::set<std::string> running_commands = {
    "run", "r", "continue", "c", "cont", "step", "s", "stepi", "si", "next", "n", "finish", "fin",
    "until", "u", "kill", "k", "quit", "q", "exit",
};

// The first word of a line, as the command table reads it.
std::string first_word(const std::string &line)
{
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    size_t end = line.find_first_of(" \t/", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_scratch_dir();
    if (chdir(scratch_path("").c_str()) != 0) std::abort();
    quiet_standard_error();
    init_modules();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    std::string commands;
    if (!write_matched_files("input", bytes, size, commands)) return 0;
    static std::string program = scratch_path("input");
    static char vm[] = "w5db", quiet[] = "-q", cpus[] = "-C", two[] = "2", stack[] = "-S", small[] = "1024";
    session s;
    s.program = program;
    s.vm_argv = {vm, program.data(), quiet, cpus, two, stack, small, nullptr};
    if (load_program(s)) {
        std::istringstream lines(commands);
        int count = 0;
        for (std::string line; std::getline(lines, line) && count < 64; count++) {
            if (running_commands.count(first_word(line)) == 0) execute_command(s, line);
        }
    }
    vm_release();  // also after a failed load, which may have allocated
    return 0;
}
