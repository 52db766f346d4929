// w5db --dap: the debugger's engine behind the Debug Adapter Protocol on
// standard input and output. One adapter per process; its requests are
// answered on the main thread, the program runs between stops on a runner
// thread that turns each stop into an event.
#ifndef W5DB_DAP_ADAPTER_H
#define W5DB_DAP_ADAPTER_H

#include "debugger/debug_adapter.h"
#include "debugger/session.h"
#include "w5types.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using json = nlohmann::json;

// A breakpoint the client set, with what the engine's table does not hold.
struct dap_breakpoint {
    S4 number;                 // in the session's stop table, which holds its condition and ignore count
    U1 origin;                 // DAP_FROM_...
    S8 hit_target;             // the hit count asked for, 0 for none
    bool hit_modulo;           // stop at every hit_target-th hit only
    S8 hits;                   // the hits the engine let stop, for hit_modulo
};

enum dap_origin : U1 {
    DAP_FROM_LINE,
    DAP_FROM_FUNCTION,
    DAP_FROM_INSTRUCTION,
    DAP_FROM_DATA,
};

struct dap_adapter {
    session s;
    FILE *protocol_out = nullptr;       // the client's stream; the program's output goes elsewhere
    int client_fds[3] = {-1, -1, -1};   // the adapter's own standard streams, kept for a hand-over
    S8 request_seq = 0;                 // of the request being answered
    std::mutex write_mutex;
    S8 next_seq = 1;
    bool lines_start_at_1 = true;
    bool launched = false;
    bool configured = false;
    bool stop_on_entry = false;
    bool ended = false;                 // the program has run to its end (or was killed)
    bool quit = false;
    std::string source_path;            // the source's full path, as the client names it
    std::vector<std::string> vm_words;  // storage of s.vm_argv
    std::vector<dap_breakpoint> breakpoints;
    std::thread runner;
    std::atomic<bool> running{false};   // the program runs: no CPU may be looked at
};

// Answers one message of the client (the body of a frame).
void handle_message(dap_adapter &a, const std::string &text);

// Hands the session to the other build of the debugger (w5db or
// w5db-bounds) beside this one, which answers the launch request; returns
// only when that build can't be started, with the reason.
std::string hand_over_launch(dap_adapter &a, const json &launch_arguments);

// Sends an event (thread-safe).
void send_event(dap_adapter &a, const std::string &event, const json &body);

// Handlers answer with a body, or with an error message (error not empty).
struct dap_reply {
    json body;
    std::string error;
};

using dap_handler = dap_reply (*)(dap_adapter &, const json &arguments);

struct dap_request_row {
    const char *command;
    dap_handler handler;
    bool needs_program;   // only after launch
};

// Requests of each group (dap_run.cpp, dap_breakpoints.cpp, dap_inspect.cpp, dap_memory.cpp).
extern const dap_request_row dap_run_requests[];
extern const S8 dap_run_requests_ind;
extern const dap_request_row dap_breakpoint_requests[];
extern const S8 dap_breakpoint_requests_ind;
extern const dap_request_row dap_inspect_requests[];
extern const S8 dap_inspect_requests_ind;
extern const dap_request_row dap_memory_requests[];
extern const S8 dap_memory_requests_ind;

// Typed reads of request arguments: the fallback when the member is missing
// or of another type.
S8 arg_int(const json &j, const char *key, S8 fallback);
bool arg_bool(const json &j, const char *key, bool fallback);
std::string arg_string(const json &j, const char *key, const std::string &fallback = "");
const json &arg_object(const json &j, const char *key);
const json &arg_array(const json &j, const char *key);

// Line numbers as the client counts them.
S8 client_line(const dap_adapter &a, S8 line);
S8 adapter_line(const dap_adapter &a, S8 line);

// A stopped CPU by the client's thread id (CPU number + 1), else nullptr with the reason.
cpu_state *thread_cpu(dap_adapter &a, S8 thread_id, std::string &error);

// The source object of the program's source file.
json source_object(const dap_adapter &a);

// Makes the runner let the program run (with a step when step.kind is not
// STEP_NONE) and report its next stop as an event.
void resume_program(dap_adapter &a, const struct step_request &step);

// Waits for the runner to finish its run (the program stopped or ended).
void join_runner(dap_adapter &a);

// Stops the program if it runs, makes the change, and lets it run on unless
// it stopped for a reason of its own meanwhile (that stop is reported).
void with_program_stopped(dap_adapter &a, void (*change)(dap_adapter &, void *), void *context);

// Ends the program and the output capture before the adapter exits.
void end_debug_adapter(dap_adapter &a);

// The breakpoint row of a stop-table number, or nullptr.
dap_breakpoint *find_dap_breakpoint(dap_adapter &a, S4 number);

#endif
