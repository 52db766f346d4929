#include "debugger/stop_table.h"

#include <utility>

S4 add_stop(stop_table &table, stop_entry entry)
{
    // Checked before a number is taken, so a refused entry uses none up.
    if (table.entries_ind + 1 >= stop_capacity) return 0;
    entry.number = table.next_number++;
    table.entries[++table.entries_ind] = std::move(entry);
    return table.entries[table.entries_ind].number;
}

bool delete_stop(stop_table &table, S4 number)
{
    for (S8 i = 0; i <= table.entries_ind; i++) {
        if (table.entries[i].number != number) continue;
        // Moves each later entry down one slot; the last slot is then reset, which releases its
        // text and bytes.
        for (S8 k = i; k < table.entries_ind; k++) table.entries[k] = std::move(table.entries[k + 1]);
        table.entries[table.entries_ind--] = stop_entry{};
        return true;
    }
    return false;
}

void delete_all_stops(stop_table &table)
{
    // next_number is left alone, so numbering goes on after the deleted stops.
    for (S8 i = 0; i <= table.entries_ind; i++) table.entries[i] = stop_entry{};
    table.entries_ind = -1;
}

stop_entry *breakpoint_at(stop_table &table, S8 position)
{
    for (S8 i = 0; i <= table.entries_ind; i++) {
        stop_entry &e = table.entries[i];
        // Watchpoints share the table but are no code positions, so their position field must not
        // match.
        if (e.kind != STOP_WATCH && e.position == position) return &e;
    }
    return nullptr;
}

stop_entry *find_stop(stop_table &table, S4 number)
{
    for (S8 i = 0; i <= table.entries_ind; i++) {
        if (table.entries[i].number == number) return &table.entries[i];
    }
    return nullptr;
}

bool crossing_stops(stop_entry &e, const cpu_state &cpu, const program_view &view, std::string &error)
{
    error.clear();
    if (e.has_condition) {
        bool holds = true;
        if (!e.condition_problem.empty()) error = e.condition_problem;
        else if (!evaluate_condition(e.cond, cpu, view, holds, error)) holds = true;
        if (!holds) return false;
    }
    e.hits++;
    if (error.empty() && e.ignore_count > 0) {
        e.ignore_count--;
        return false;
    }
    return true;
}

bool has_watch(const stop_table &table)
{
    for (S8 i = 0; i <= table.entries_ind; i++) {
        if (table.entries[i].kind == STOP_WATCH) return true;
    }
    return false;
}

S4 add_display(display_table &table, const std::string &text)
{
    if (table.entries_ind + 1 >= display_capacity) return 0;
    table.entries[++table.entries_ind] = {table.next_number++, text};
    return table.entries[table.entries_ind].number;
}

bool delete_display(display_table &table, S4 number)
{
    for (S8 i = 0; i <= table.entries_ind; i++) {
        if (table.entries[i].number != number) continue;
        for (S8 k = i; k < table.entries_ind; k++) table.entries[k] = table.entries[k + 1];
        table.entries[table.entries_ind--] = display_entry{};
        return true;
    }
    return false;
}
