#include "debugger/breakpoints.h"

#include "debugger/assignment.h"
#include "debugger/control.h"

#include <algorithm>

namespace {
stop_entry *existing_stop(session &s, S4 number, std::string &error)
{
    stop_entry *e = find_stop(s.stops, number);
    if (e == nullptr) error = "no breakpoint or watchpoint number " + std::to_string(number);
    return e;
}
} // namespace

S4 add_stop_entry(session &s, stop_entry e, const std::string &condition_text, std::string &error)
{
    if (!condition_text.empty()) {
        if (!parse_condition(condition_text, s.view.symbols, e.cond, error)) return 0;
        e.has_condition = true;
    }
    S4 number = add_stop(s.stops, e);
    if (number == 0) {
        error = std::string("no room for more ") + (e.kind == STOP_WATCH ? "watchpoints" : "breakpoints") + " (" +
                std::to_string(stop_capacity) + ")";
        return 0;
    }
    control_update_flags();
    return number;
}

bool set_stop_condition(session &s, S4 number, const std::string &text, std::string &error)
{
    stop_entry *e = existing_stop(s, number, error);
    if (e == nullptr) return false;
    if (text.empty()) {
        e->has_condition = false;
        e->cond = condition{};
        e->condition_problem.clear();
        return true;
    }
    condition c;
    if (!parse_condition(text, s.view.symbols, c, error)) return false;
    e->cond = c;
    e->has_condition = true;
    e->condition_problem.clear();
    return true;
}

bool set_ignore_count(session &s, S4 number, S8 count, std::string &error)
{
    stop_entry *e = existing_stop(s, number, error);
    if (e == nullptr) return false;
    e->ignore_count = std::max<S8>(count, 0);
    return true;
}

void refresh_conditions(session &s)
{
    for (S8 i = 0; i <= s.stops.entries_ind; i++) {
        stop_entry &e = s.stops.entries[i];
        if (!e.has_condition) continue;
        std::string text = e.cond.text, error;
        e.condition_problem.clear();
        if (!parse_condition(text, s.view.symbols, e.cond, error)) {
            e.cond = condition{};
            e.cond.text = text;
            e.condition_problem = error;
        }
    }
}

bool set_value(session &s, const std::string &assignment_text, std::string &error)
{
    if (!s.loaded) {
        error = "The program is not loaded.";
        return false;
    }
    assignment a;
    if (!parse_assignment(assignment_text, s.view.symbols, a, error)) return false;
    std::string unused;
    S8 address, length;
    if (!perform_assignment(a, stopped_cpu(s, unused), s.view, address, length, error)) return false;
    // A watchpoint over the stored bytes takes them as seen: the store is no change by the program.
    for (S8 i = 0; i <= s.stops.entries_ind; i++) {
        stop_entry &w = s.stops.entries[i];
        if (w.kind == STOP_WATCH && length > 0 && w.address < address + length && address < w.address + w.length)
            w.value.assign(s.view.data + w.address, s.view.data + w.address + w.length);
    }
    return true;
}
