#include "debugger/stop_report.h"

#include "debugger/expression.h"
#include "debugger/symbols.h"
#include "debugger/value_format.h"
#include "format/data_types.h"
#include "vm/core.h"
#include "vm/instruction_text.h"

namespace {
// The byte count is divided by the element size to get the number of elements: 16 bytes shown as
// 8-byte elements make 2. A watchpoint that is already deleted has no type left, so its bytes are
// shown as plain bytes.
std::string watched_value(const stop_entry *w, const std::vector<U1> &bytes)
{
    U1 type = w != nullptr ? w->type : static_cast<U1>(BYTE);
    S8 size = type_element_size(type);
    return format_elements(type, bytes.data(), static_cast<S8>(bytes.size()) / size);
}

void report_breakpoint(session &s, const stop_event &e)
{
    stop_entry *b = e.number != 0 ? find_stop(s.stops, e.number) : breakpoint_at(s.stops, e.position);
    if (b == nullptr) {
        // Deleted since the CPU reached it.
        show_place(s, e.cpu, e.position);
        return;
    }
    bool temporary = b->kind == STOP_TBREAK;
    S4 number = b->number;
    s.stopped_by = temporary ? 0 : number;
    say(std::string(temporary ? "Temporary breakpoint " : "Breakpoint ") + std::to_string(number) + ", CPU " +
        std::to_string(e.cpu) + std::string(", ") + describe_position(s.view, e.position));
    say(code_line(s, e.position));
    if (temporary) {
        delete_stop(s.stops, number);
        control_update_flags();
    }
}

void report_watch(session &s, const stop_event &e)
{
    stop_entry *w = find_stop(s.stops, e.number);
    s.stopped_by = w != nullptr ? e.number : 0;
    std::string what = w == nullptr ? "(deleted)" : !w->text.empty() ? w->text
                                                    : std::to_string(w->length) + std::string(" bytes at ") + std::to_string(w->address);
    say(std::string("Watchpoint ") + std::to_string(e.number) + ": " + what);
    say("Old value = " + watched_value(w, e.old_value));
    say("New value = " + watched_value(w, e.new_value));
    say("Stored by " + instruction_text(e.store_position) + " at " +
        describe_position(s.view, e.store_position));
    show_place(s, e.cpu, e.position);
}
} // namespace

std::string code_line(const session &s, S8 position)
{
    S8 line = line_of(s.view, position);
    if (line > 0 && s.has_source && line <= static_cast<S8>(s.source.size()))
        return std::to_string(line) + "\t" + s.source[static_cast<size_t>(line - 1)];
    return std::to_string(position) + ":\t" + instruction_text(position);
}

void show_place(session &s, S8 cpu, S8 position)
{
    say(std::string("CPU ") + std::to_string(cpu) + std::string(", ") + describe_position(s.view, position));
    say(code_line(s, position));
}

void show_displays(session &s)
{
    for (S8 i = 0; i <= s.displays.entries_ind; i++) {
        const display_entry &d = s.displays.entries[i];
        std::string error, text;
        expression e;
        std::string unused;
        cpu_state *cpu = stopped_cpu(s, unused);
        if (parse_expression(d.text, s.view.symbols, e, error) && format_print(e, cpu, s.view, text, error))
            say(std::to_string(d.number) + ": " + text);
        else
            say(std::to_string(d.number) + ": " + d.text + ": " + error);
    }
}

void report_stop(session &s, const stop_event &e)
{
    if (e.cpu >= 0) s.current_cpu = e.cpu;
    s.list_line = 0;
    s.stopped_by = 0;
    if (!e.condition_error.empty()) {
        say("Error in testing condition for breakpoint " + std::to_string(e.number) + ":");
        say(e.condition_error);
    }
    switch (e.reason) {
    case STOPPED_AT_BREAKPOINT: report_breakpoint(s, e); break;
    case STOPPED_AT_WATCH: report_watch(s, e); break;
    case STOPPED_AT_FAULT:
        say(std::string("CPU ") + std::to_string(e.cpu) + " stopped on a fatal error" +
            (e.message.empty() ? std::string(" (its message is above)") : ": " + e.message));
        show_place(s, e.cpu, e.position);
        say("(continue ends the CPU)");
        break;
    case STOPPED_AFTER_STEP: show_place(s, e.cpu, e.position); break;
    case STOPPED_BY_INTERRUPT: {
        say("Program interrupted.");
        for (S8 n = 0; n < vm_cpu_count() && control_cpu_condition(s.current_cpu) != CPU_STOPPED; n++) {
            if (control_cpu_condition(n) == CPU_STOPPED) s.current_cpu = n;
        }
        if (control_cpu_condition(s.current_cpu) == CPU_STOPPED)
            show_place(s, s.current_cpu, control_cpu_position(s.current_cpu));
        break;
    }
    case STOPPED_CPU_ENDED: say(std::string("CPU ") + std::to_string(e.cpu) + " ended."); return;
    case STOPPED_PROGRAM_ENDED:
        say(std::string("Program exited with status ") + std::to_string(e.exit_status) + ".");
        s.current_cpu = 0;
        return;
    default: break;
    }
    show_displays(s);
}
