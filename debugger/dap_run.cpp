// Starting, running, stepping and ending the program under the debug adapter.
#include "debugger/dap_adapter.h"

#include "debugger/control.h"
#include "debugger/dap_output.h"
#include "debugger/symbols.h"
#include "format/file_names.h"
#include "vm/config.h"
#include "vm/core.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

namespace {
constexpr step_request no_step{STEP_NONE, 0, 0, 0};

std::atomic<bool> internal_pause{false};
S4 entry_breakpoint = 0;

std::string full_path(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The source file as the client names it: its full path, found as the
// assembler named it or beside the object file.
std::string find_source_path(const session &s, const std::string &program)
{
    const std::string &source = s.view.symbols->info.source;
    if (access(source.c_str(), R_OK) == 0) return full_path(source);
    size_t dir_end = program.rfind('/');
    size_t name_start = source.rfind('/');
    std::string name = name_start == std::string::npos ? source : source.substr(name_start + 1);
    std::string beside = dir_end == std::string::npos ? name : program.substr(0, dir_end + 1) + name;
    return full_path(beside);
}

S8 first_instruction(const program_view &view)
{
    for (S8 p = 0; p < view.code_size; p++) {
        if (view.code_starts[p] != 0) return p;
    }
    return -1;
}

// The engine tests conditions and ignore counts; a hit count "% N" lets only
// every Nth of the stops it reports through.
bool breakpoint_stops(dap_adapter &a, const stop_event &e)
{
    stop_entry *entry = e.number != 0 ? find_stop(a.s.stops, e.number) : breakpoint_at(a.s.stops, e.position);
    dap_breakpoint *b = entry != nullptr ? find_dap_breakpoint(a, entry->number) : nullptr;
    if (b == nullptr || !b->hit_modulo) return true;
    return ++b->hits % b->hit_target == 0;
}

const char *breakpoint_reason(dap_adapter &a, S4 number)
{
    if (number != 0 && number == entry_breakpoint) return "entry";
    dap_breakpoint *b = find_dap_breakpoint(a, number);
    if (b == nullptr) return "breakpoint";
    switch (b->origin) {
    case DAP_FROM_FUNCTION: return "function breakpoint";
    case DAP_FROM_INSTRUCTION: return "instruction breakpoint";
    default: return "breakpoint";
    }
}

// The thread a stop of the whole program is shown on: the current CPU when
// it is stopped, else the first stopped CPU.
S8 thread_of_stop(dap_adapter &a)
{
    if (control_cpu_condition(a.s.current_cpu) == CPU_STOPPED) return a.s.current_cpu + 1;
    for (S8 n = 0; n < control_cpu_count(); n++) {
        if (control_cpu_condition(n) == CPU_STOPPED) return n + 1;
    }
    return 1;
}

void report(dap_adapter &a, const stop_event &e)
{
    flush_program_output(a);
    if (e.reason == STOPPED_PROGRAM_ENDED) {
        a.ended = true;
        a.running = false;
        send_event(a, "exited", {{"exitCode", e.exit_status}});
        send_event(a, "terminated", json::object());
        return;
    }
    if (e.cpu >= 0) a.s.current_cpu = e.cpu;
    json body = {{"allThreadsStopped", true}};
    switch (e.reason) {
    case STOPPED_AT_BREAKPOINT: {
        stop_entry *entry = e.number != 0 ? find_stop(a.s.stops, e.number) : breakpoint_at(a.s.stops, e.position);
        S4 number = entry != nullptr ? entry->number : 0;
        body["reason"] = breakpoint_reason(a, number);
        if (number != 0) body["hitBreakpointIds"] = json::array({number});
        if (number != 0 && number == entry_breakpoint) {
            delete_stop(a.s.stops, number);
            control_update_flags();
            entry_breakpoint = 0;
        }
        break;
    }
    case STOPPED_AT_WATCH:
        body["reason"] = "data breakpoint";
        body["hitBreakpointIds"] = json::array({e.number});
        body["description"] = "stored by " + describe_position(a.s.view, e.store_position);
        break;
    case STOPPED_AT_FAULT:
        body["reason"] = "exception";
        body["description"] = "fatal error";
        body["text"] = e.message;
        break;
    case STOPPED_AFTER_STEP: body["reason"] = "step"; break;
    case STOPPED_CPU_ENDED:
        body["reason"] = "step";
        body["description"] = "CPU " + std::to_string(e.cpu) + " ended";
        break;
    default: body["reason"] = "pause"; break;
    }
    body["threadId"] = e.reason == STOPPED_BY_INTERRUPT || e.reason == STOPPED_CPU_ENDED ? thread_of_stop(a) : e.cpu + 1;
    a.running = false;
    send_event(a, "stopped", body);
}

// The runner: lets the program run until a stop the client is to see.
void run_program(dap_adapter &a, step_request step, bool first)
{
    for (;;) {
        stop_event e = first ? control_wait() : control_resume(step, false);
        first = false;
        step = no_step;
        if (e.reason == STOPPED_BY_INTERRUPT && internal_pause.exchange(false)) {
            a.running = false;
            return;
        }
        if (e.reason == STOPPED_AT_BREAKPOINT && !breakpoint_stops(a, e)) continue;
        report(a, e);
        return;
    }
}

void start_runner(dap_adapter &a, const step_request &step, bool first)
{
    join_runner(a);
    a.running = true;
    a.runner = std::thread(run_program, std::ref(a), step, first);
}

// The program's standard input: the file the launch names, else /dev/null.
bool set_program_input(const std::string &path, std::string &error)
{
    int fd = open(path.empty() ? "/dev/null" : path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "can't open " + path + ": " + std::strerror(errno);
        return false;
    }
    __fpurge(stdin);
    dup2(fd, 0);
    close(fd);
    std::clearerr(stdin);
    return true;
}

std::string launch_input;

// Kills the program, waiting first for the runner to see it stopped.
void kill_program(dap_adapter &a)
{
    if (a.running) {
        internal_pause = true;
        control_interrupt();
        join_runner(a);
        internal_pause = false;
    }
    join_runner(a);
    if (control_running()) control_kill();
}

dap_reply initialize(dap_adapter &a, const json &args)
{
    a.lines_start_at_1 = arg_bool(args, "linesStartAt1", true);
    json capabilities = {
        {"supportsConfigurationDoneRequest", true},
        {"supportsFunctionBreakpoints", true},
        {"supportsConditionalBreakpoints", true},
        {"supportsHitConditionalBreakpoints", true},
        {"supportsEvaluateForHovers", true},
        {"supportsSetVariable", true},
        {"supportsDataBreakpoints", true},
        {"supportsDisassembleRequest", true},
        {"supportsInstructionBreakpoints", true},
        {"supportsReadMemoryRequest", true},
        {"supportsWriteMemoryRequest", true},
        {"supportsTerminateRequest", true},
        {"supportsSteppingGranularity", true},
        {"exceptionBreakpointFilters", json::array()},
    };
    return {capabilities, ""};
}

dap_reply launch(dap_adapter &a, const json &args)
{
    if (a.launched) return {json(), "a program is launched already"};
    std::string program = arg_string(args, "program");
    if (program.empty()) return {json(), "launch needs \"program\": the object file to run"};
    if (std::string name = program_name_of(program); !name.empty()) program = name;
    std::string cwd = arg_string(args, "cwd");
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
        return {json(), "can't change to the folder " + cwd + ": " + std::strerror(errno)};
    if (arg_bool(args, "bounds", bounds_build) != bounds_build) return {json(), hand_over_launch(a, args)};
    a.vm_words = {"w5db", program};
    for (const json &option : arg_array(args, "vmOptions")) {
        if (!option.is_string()) return {json(), "\"vmOptions\" holds strings only"};
        a.vm_words.push_back(option.get<std::string>());
    }
    const json &program_args = arg_array(args, "args");
    if (!program_args.empty()) a.vm_words.push_back("-args");
    for (const json &word : program_args) {
        if (!word.is_string()) return {json(), "\"args\" holds strings only"};
        a.vm_words.push_back(word.get<std::string>());
    }
    a.s.vm_argv.clear();
    for (std::string &word : a.vm_words) a.s.vm_argv.push_back(word.data());
    a.s.vm_argv.push_back(nullptr);
    a.s.program = program;
    a.stop_on_entry = arg_bool(args, "stopOnEntry", false);
    launch_input = arg_string(args, "input");
    bool loaded = load_program(a.s);
    flush_program_output(a);
    if (!loaded) return {json(), "can't load " + program + " (the output says why)"};
    if (a.s.view.symbols != nullptr) a.source_path = find_source_path(a.s, program);
    a.launched = true;
    return {json(), ""};
}

dap_reply configuration_done(dap_adapter &a, const json &)
{
    if (!a.launched) return {json(), "no program: launch one first"};
    if (a.configured) return {json(), ""};
    a.configured = true;
    std::string error;
    if (!set_program_input(launch_input, error)) return {json(), error};
    if (a.stop_on_entry) {
        stop_entry b{};
        b.kind = STOP_TBREAK;
        b.position = first_instruction(a.s.view);
        entry_breakpoint = b.position >= 0 ? add_stop(a.s.stops, b) : 0;
    }
    for (S8 i = 0; i <= a.s.stops.entries_ind; i++) {
        stop_entry &w = a.s.stops.entries[i];
        w.hits = 0;
        if (w.kind == STOP_WATCH) w.value.assign(a.s.view.data + w.address, a.s.view.data + w.address + w.length);
    }
    control_update_flags();
    a.s.used = true;
    std::fflush(stdout);
    if (!control_start()) return {json(), "can't start CPU 0's thread"};
    start_runner(a, no_step, true);
    return {json(), ""};
}

dap_reply continue_request(dap_adapter &a, const json &)
{
    if (a.running) return {json{{"allThreadsContinued", true}}, ""};
    if (!control_running()) return {json(), "the program is not running"};
    resume_program(a, no_step);
    return {json{{"allThreadsContinued", true}}, ""};
}

dap_reply step(dap_adapter &a, const json &args, U1 kind)
{
    std::string error;
    S8 thread = arg_int(args, "threadId", 0);
    cpu_state *cpu = thread_cpu(a, thread, error);
    if (cpu == nullptr) return {json(), error};
    bool by_instruction = arg_string(args, "granularity") == "instruction";
    if (kind == STEP_OUT && cpu->jumpstack_ind < 0) return {json(), "not inside a subroutine: nothing to step out of"};
    if (by_instruction && kind != STEP_OUT) kind = STEP_INSTRUCTION;
    a.s.current_cpu = thread - 1;
    resume_program(a, {kind, thread - 1, 1, 0});
    return {json(), ""};
}

dap_reply next(dap_adapter &a, const json &args) { return step(a, args, STEP_OVER); }
dap_reply step_in(dap_adapter &a, const json &args) { return step(a, args, STEP_LINE); }
dap_reply step_out(dap_adapter &a, const json &args) { return step(a, args, STEP_OUT); }

dap_reply pause(dap_adapter &a, const json &)
{
    if (a.running) control_interrupt();
    return {json(), ""};
}

dap_reply terminate(dap_adapter &a, const json &)
{
    if (!a.ended && control_running()) {
        kill_program(a);
        a.ended = true;
        send_event(a, "terminated", json::object());
    }
    return {json(), ""};
}

dap_reply disconnect(dap_adapter &a, const json &)
{
    kill_program(a);
    a.quit = true;
    return {json(), ""};
}
} // namespace

const dap_request_row dap_run_requests[] = {
    {"initialize", initialize, false},
    {"launch", launch, false},
    {"configurationDone", configuration_done, true},
    {"continue", continue_request, true},
    {"next", next, true},
    {"stepIn", step_in, true},
    {"stepOut", step_out, true},
    {"pause", pause, true},
    {"terminate", terminate, true},
    {"disconnect", disconnect, false},
};
const S8 dap_run_requests_ind = sizeof dap_run_requests / sizeof dap_run_requests[0] - 1;

void resume_program(dap_adapter &a, const step_request &step)
{
    start_runner(a, step, false);
}

void join_runner(dap_adapter &a)
{
    if (a.runner.joinable()) a.runner.join();
}

void with_program_stopped(dap_adapter &a, void (*change)(dap_adapter &, void *), void *context)
{
    bool was_running = a.running;
    if (was_running) {
        internal_pause = true;
        control_interrupt();
        join_runner(a);
    }
    // The runner took the pause silently when it cleared the flag; a stop it
    // reported instead is the client's to act on, and the program stays stopped.
    bool silent = was_running && !internal_pause.exchange(false);
    change(a, context);
    if (silent && !a.ended) resume_program(a, no_step);
}

void end_debug_adapter(dap_adapter &a)
{
    kill_program(a);
    // What the program wrote reaches its files and the client.
    std::fflush(nullptr);
    end_output_capture(a);
}
