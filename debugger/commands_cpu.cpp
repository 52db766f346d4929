#include "debugger/commands.h"

#include "debugger/control.h"
#include "debugger/stop_report.h"
#include "debugger/symbols.h"
#include "debugger/words.h"
#include "format/opcodes.h"
#include "format/services.h"
#include "vm/core.h"

namespace {
// "in a service call (intr1 join)" for the service at position.
std::string service_name(const program_view &view, S8 position)
{
    if (!is_instruction(view, position)) return "a service call";
    const service *called = service_at(view.code, position);
    if (called == nullptr || called->wait == WAIT_NONE) return "a service call";
    return reinterpret_cast<const char *>(opcode[view.code[position]].op) + std::string(" ") + service_wait_name[called->wait];
}

// An empty result means that CPU n is not running; both callers test for it.
std::string cpu_state_text(const session &s, S8 n)
{
    switch (control_cpu_condition(n)) {
    case CPU_STOPPED: return std::string("stopped at ") + describe_position(s.view, control_cpu_position(n));
    case CPU_IN_SERVICE: {
        S8 position = control_cpu_position(n);
        return "waiting in " + service_name(s.view, position) + std::string(" at ") + describe_position(s.view, position);
    }
    case CPU_BUSY: return "running";
    case CPU_STARTING: return "starting";
    default: return "";
    }
}
} // namespace

void command_info_cpus(session &s)
{
    if (!control_running()) {
        say("The program is not running.");
        return;
    }
    for (S8 n = 0; n < vm_cpu_count(); n++) {
        std::string state = cpu_state_text(s, n);
        if (state.empty()) continue;
        say(std::string(n == s.current_cpu ? "* " : "  ") + std::string("CPU ") + std::to_string(n) + "  " + state);
    }
}

void command_cpu(session &s, const std::string &args)
{
    if (trim(args).empty()) {
        std::string state = cpu_state_text(s, s.current_cpu);
        say(std::string("The current CPU is ") + std::to_string(s.current_cpu) + (state.empty() ? " (not running)" : ", " + state) + ".");
        return;
    }
    S8 n;
    if (!parse_number(trim(args), n) || n < 0 || n >= vm_cpu_count()) {
        command_error("no CPU " + trim(args) + std::string(" (0 to ") + std::to_string(vm_cpu_count() - 1) + ")");
        return;
    }
    if (control_cpu_condition(n) == CPU_NOT_RUNNING) {
        command_error(std::string("CPU ") + std::to_string(n) + " is not running");
        return;
    }
    s.current_cpu = n;
    s.list_line = 0;
    if (control_cpu_condition(n) == CPU_STOPPED) show_place(s, n, control_cpu_position(n));
    else say(std::string("CPU ") + std::to_string(n) + ", " + cpu_state_text(s, n));
}

namespace {
struct locking_name {
    const char *name;
    U1 mode;
};
const locking_name locking_names[] = {{"off", LOCKING_OFF}, {"on", LOCKING_ON}, {"step", LOCKING_STEP}};
const S8 locking_names_ind = static_cast<S8>(sizeof locking_names / sizeof locking_names[0]) - 1;
} // namespace

void command_set_scheduler_locking(session &s, const std::string &args)
{
    std::string word = trim(args);
    if (word.empty()) {
        command_error("Requires an argument. Valid arguments are off, on, step.");
        return;
    }
    for (S8 i = 0; i <= locking_names_ind; i++) {
        if (word == locking_names[i].name) {
            s.scheduler_locking = locking_names[i].mode;
            return;
        }
    }
    command_error("Undefined item: \"" + word + "\".");
}

void command_show_scheduler_locking(session &s)
{
    for (S8 i = 0; i <= locking_names_ind; i++) {
        if (locking_names[i].mode == s.scheduler_locking)
            say(std::string("Mode for locking scheduler during execution is \"") + locking_names[i].name + "\".");
    }
}
