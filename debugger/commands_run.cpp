#include "debugger/commands.h"

#include "debugger/breakpoints.h"
#include "debugger/control.h"
#include "debugger/location.h"
#include "debugger/stop_report.h"
#include "debugger/symbols.h"
#include "debugger/words.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

namespace {
// Points the program's standard input at path; "" for the terminal when the
// commands come from it, else /dev/null (commands read from a pipe or a file
// must not be eaten by the program).
bool set_program_input(const session &s, const std::string &path)
{
    // Opened first and moved to descriptor 0 only on success, so a wrong file name leaves the
    // present input in place.
    int fd = -1;
    if (!path.empty()) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    else if (!s.commands_from_terminal) fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    else fd = open("/dev/tty", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        command_error("can't open " + (path.empty() ? std::string("the program's input") : path) + ": " +
                      std::strerror(errno));
        return false;
    }
    // Input already buffered from the old source would otherwise be read ahead of the new one. The
    // end-of-file mark of an earlier input is cleared below for the same reason.
    __fpurge(stdin);
    dup2(fd, 0);
    close(fd);
    std::clearerr(stdin);
    return true;
}

// Snapshots every watchpoint's bytes in the freshly loaded data memory.
void take_watch_values(session &s)
{
    for (S8 i = 0; i <= s.stops.entries_ind; i++) {
        stop_entry &w = s.stops.entries[i];
        // Without this, the first store checked in a new run would be compared with bytes from the
        // previous run and reported as a change.
        if (w.kind == STOP_WATCH) w.value.assign(s.view.data + w.address, s.view.data + w.address + w.length);
    }
}

// An empty argument means 1. On failure the message has already been printed, so callers just
// return.
bool parse_count(const std::string &args, S8 &count)
{
    count = 1;
    if (trim(args).empty()) return true;
    if (parse_number(trim(args), count) && count >= 1) return true;
    command_error("not a count: " + trim(args));
    return false;
}

// Lets the program run on as step says; scheduler locking holds the other CPUs.
void resume(session &s, step_request step)
{
    bool stepping = step.kind == STEP_LINE || step.kind == STEP_OVER || step.kind == STEP_INSTRUCTION;
    bool hold = s.scheduler_locking == LOCKING_ON || (s.scheduler_locking == LOCKING_STEP && stepping);
    step.cpu = s.current_cpu;
    if (hold && control_cpu_condition(s.current_cpu) == CPU_NOT_RUNNING) {
        command_error(std::string("CPU ") + std::to_string(s.current_cpu) +
                      " is not running and scheduler-locking holds the others; choose one with cpu NUMBER");
        return;
    }
    std::fflush(stdout);
    report_stop(s, control_resume(step, hold));
}

// The current CPU, when it is stopped and may be stepped.
bool steppable(session &s)
{
    std::string error;
    if (stopped_cpu(s, error) != nullptr) return true;
    command_error(error);
    return false;
}
} // namespace

void command_run(session &s, const std::string &args)
{
    std::string input;
    std::string rest = trim(args);
    if (!rest.empty()) {
        if (rest[0] != '<' || trim(rest.substr(1)).empty()) {
            command_error("usage: run [< FILE]");
            return;
        }
        input = trim(rest.substr(1));
    }
    if (control_running()) {
        control_kill();
        say("Starting the program again.");
    }
    // A run changes data memory, so a program that has been started once must be loaded again.
    if ((s.used || !s.loaded) && !reload_program(s)) return;
    if (!set_program_input(s, input)) return;
    for (S8 i = 0; i <= s.stops.entries_ind; i++) s.stops.entries[i].hits = 0;
    take_watch_values(s);
    // Arrays freshly built by control_attach have no position flagged, so the breakpoints must be
    // entered again before the thread starts.
    control_update_flags();
    s.used = true;
    s.current_cpu = 0;
    std::fflush(stdout);
    if (!control_start()) {
        command_error("can't start CPU 0's thread");
        return;
    }
    report_stop(s, control_wait());
}

void command_continue(session &s, const std::string &args)
{
    if (!control_running()) {
        command_error("The program is not running.");
        return;
    }
    S8 count;
    if (!parse_count(args, count)) return;
    // continue N: the breakpoint where the program stopped lets the next N - 1 crossings pass.
    std::string error;
    if (count > 1 && s.stopped_by != 0 && set_ignore_count(s, s.stopped_by, count - 1, error))
        say(ignore_message(s.stopped_by, count - 1));
    else if (count > 1)
        say("Not stopped at any breakpoint; argument ignored.");
    resume(s, {STEP_NONE, 0, 0, 0});
}

void command_step(session &s, const std::string &args, U1 kind)
{
    S8 count;
    if (!parse_count(args, count) || !steppable(s)) return;
    resume(s, {kind, s.current_cpu, count, 0});
}

void command_finish(session &s, const std::string &)
{
    std::string error;
    cpu_state *cpu = stopped_cpu(s, error);
    if (cpu == nullptr) {
        command_error(error);
        return;
    }
    // STEP_OUT waits for the return stack to become shorter than it is now, which can't happen
    // when it is empty.
    if (cpu->jumpstack_ind < 0) {
        command_error("\"finish\" is not meaningful outside a subroutine.");
        return;
    }
    say(std::string("Run till exit from ") + describe_position(s.view, cpu->ep));
    resume(s, {STEP_OUT, s.current_cpu, 1, 0});
}

void command_until(session &s, const std::string &args)
{
    if (!steppable(s)) return;
    if (trim(args).empty()) {
        // STEP_PAST is met at a higher code position at the same depth, or after a return. From
        // position 100 a jump back to 60 doesn't stop, but reaching 104 does, which is what leads
        // out of a loop.
        resume(s, {STEP_PAST, s.current_cpu, 1, 0});
        return;
    }
    location where;
    std::string error;
    if (!resolve_location(s.view, args, where, error)) {
        command_error(error);
        return;
    }
    // The target counts only at the present depth, not in a deeper call that passes it; a return
    // from the current subroutine also ends the step.
    resume(s, {STEP_TO, s.current_cpu, 1, where.position});
}

void command_kill(session &, const std::string &)
{
    if (!control_running()) {
        command_error("The program is not running.");
        return;
    }
    // Returns only when every CPU has ended and CPU 0's thread is joined. Breakpoints and
    // watchpoints stay in the table for the next run.
    control_kill();
    say("Program killed.");
}
