#include "debugger/session.h"

#include "debugger/breakpoints.h"
#include "debugger/control.h"
#include "debugger/symbols.h"
#include "vm/command_line.h"
#include "vm/config.h"
#include "vm/core.h"
#include "vm/process_exit.h"

#include <cstdio>

namespace {
void look_at_program(session &s)
{
    vm_program_view program = vm_program();
    s.view = {program.code, program.code_size,    program.code_starts, program.data,
              program.data_memory_size, program.stacks_start, vm_symbols()};
}

// The source's lines as the VM reads them; false when it can't be read.
bool read_source_lines(std::vector<std::string> &lines)
{
    lines.clear();
    for (S8 line = 1; const char *text = vm_source_text(line); line++) lines.push_back(text);
    return !lines.empty();
}

void read_debug_information(session &s)
{
    s.has_source = s.view.symbols != nullptr && read_source_lines(s.source);
    if (s.view.symbols == nullptr)
        say("w5db: no debug information for " + s.program + ": positions and registers only");
    else if (!s.has_source)
        say("w5db: can't read the source file " + s.view.symbols->info.source + ": lines are shown as instructions");
}
} // namespace

bool load_program(session &s)
{
    int status = scan_arguments(static_cast<int>(s.vm_argv.size()) - 1, s.vm_argv.data());
    if (status >= 0) return false;
    // The debugger's own interpreter runs the program: no trace, profile or compiled code.
    if (!s.used && vm_observation_requested())
        say("w5db: -T, -P and -J have no effect under the debugger");
    if (vm_load(s.program.c_str()) != 0) return false;
    look_at_program(s);
    read_debug_information(s);
    refresh_conditions(s);
    control_attach(s.view, s.stops);
    control_update_flags();
    s.loaded = true;
    s.used = false;
    return true;
}

bool reload_program(session &s)
{
    vm_release();
    s.loaded = false;
    s.view = program_view{};
    if (load_program(s)) return true;
    command_error("can't load " + s.program + " again");
    return false;
}

int end_session(session &s)
{
    control_kill();
    if (s.loaded) vm_release();
    s.loaded = false;
    return checked_output_status(0, bounds_build ? "w5db-bounds" : "w5db");
}

cpu_state *stopped_cpu(session &s, std::string &error)
{
    if (!control_running()) {
        error = "The program is not running.";
        return nullptr;
    }
    S8 n = s.current_cpu;
    switch (control_cpu_condition(n)) {
    case CPU_STOPPED: return control_stopped_cpu(n);
    case CPU_IN_SERVICE:
        error = std::string("CPU ") + std::to_string(n) + " is in a service call at " +
                describe_position(s.view, control_cpu_position(n)) + "; it stops when the call returns";
        return nullptr;
    case CPU_BUSY: error = std::string("CPU ") + std::to_string(n) + " is running"; return nullptr;
    default: error = std::string("CPU ") + std::to_string(n) + " is not running"; return nullptr;
    }
}

void command_error(const std::string &message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
}

void say(const std::string &line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}
