// Fuzz target: a w5db session over a crafted object and a debug file made to
// match it (fuzz/matched_debug_file.h); the rest of the input is the
// commands, one a line. The program is loaded as w5db loads it and never
// started: commands that would run it are left out, so breakpoints,
// watchpoints, print, x, list, info and display meet the crafted tables.
#include "debugger/command_table.h"
#include "debugger/commands.h"
#include "debugger/control.h"
#include "debugger/session.h"
#include "debugger/words.h"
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
const std::set<std::string> running_commands = {"run", "continue", "step", "stepi", "next", "finish", "until", "kill", "quit"};

// True when the line's command would run or end the program: its first word
// read and found as execute_command reads and finds it.
bool runs_the_program(const std::string &line)
{
    std::string rest;
    std::string word = first_word(line, rest);
    word = word.substr(0, word.find('/'));
    S8 found = find_command(commands, commands_ind, word);
    return found >= 0 && running_commands.count(commands[found].name) != 0;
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
            if (!runs_the_program(line)) execute_command(s, line);
        }
    }
    vm_release();  // also after a failed load, which may have allocated
    return 0;
}
