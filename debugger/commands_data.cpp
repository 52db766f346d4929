#include "debugger/commands.h"

#include "debugger/breakpoints.h"
#include "debugger/expression.h"
#include "debugger/location.h"
#include "debugger/stop_report.h"
#include "debugger/symbols.h"
#include "debugger/value_format.h"
#include "debugger/words.h"
#include "format/data_types.h"

#include <cstdio>

namespace {
constexpr S8 lines_listed = 10;

// The state of the current CPU when it is stopped; nullptr (no message) otherwise.
cpu_state *cpu_if_stopped(session &s)
{
    std::string unused;
    return stopped_cpu(s, unused);
}

// The state of the current CPU when it is stopped; nullptr after saying why not.
cpu_state *cpu_to_look_at(session &s)
{
    std::string error;
    cpu_state *cpu = stopped_cpu(s, error);
    if (cpu == nullptr) command_error(error);
    return cpu;
}

// Returns 0 for an unknown letter, which command_x uses to reject a format.
S8 unit_size_of(char unit)
{
    switch (unit) {
    case 'b': return 1;
    case 'w': return 2;
    case 'd': return 4;
    case 'q':
    case 'f': return 8;
    default: return 0;
    }
}

char unit_of_type(U1 type)
{
    switch (type) {
    case WORD: return 'w';
    case DOUBLEWORD: return 'd';
    case QUADWORD: return 'q';
    case DOUBLEFLOAT: return 'f';
    default: return 'b';
    }
}

void list_lines(session &s, S8 first)
{
    S8 last_line = static_cast<S8>(s.source.size());
    if (first < 1) first = 1;
    if (first > last_line) {
        command_error(std::string("Line ") + std::to_string(first) + " is past the end of " + s.view.symbols->info.source + " (" +
                      std::to_string(last_line) + " lines).");
        return;
    }
    for (S8 line = first; line < first + lines_listed && line <= last_line; line++)
        say(std::to_string(line) + "\t" + s.source[static_cast<size_t>(line - 1)]);
    s.list_line = first + lines_listed;
}
} // namespace

void command_print(session &s, const std::string &args)
{
    expression e;
    std::string error, text;
    if (!parse_expression(args, s.view.symbols, e, error) || !format_print(e, cpu_if_stopped(s), s.view, text, error)) {
        command_error(error);
        return;
    }
    say(text);
}

void command_x(session &s, const std::string &format, const std::string &args)
{
    S8 count = 0;
    char unit = 0;
    if (!format.empty()) {
        size_t digits = 0;
        while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9') digits++;
        std::string rest = format.substr(digits);
        if ((digits > 0 && !parse_number(format.substr(0, digits), count)) || rest.size() > 1 ||
            (rest.size() == 1 && unit_size_of(rest[0]) == 0)) {
            command_error("bad format /" + format + ": use /COUNT and a unit b, w, d, q or f");
            return;
        }
        if (digits > 0 && count == 0) {
            command_error("the count must be at least 1");
            return;
        }
        if (!rest.empty()) unit = rest[0];
    }
    expression e;
    std::string error, text;
    S8 address, length;
    if (!parse_expression(args, s.view.symbols, e, error) ||
        !expression_address(e, cpu_if_stopped(s), s.view, address, length, error)) {
        command_error(error);
        return;
    }
    bool typed = e.kind == EXPR_VARIABLE || e.kind == EXPR_ELEMENT;
    if (unit == 0) unit = typed ? unit_of_type(e.variable->type) : 'b';
    S8 size = unit_size_of(unit);
    if (count == 0) count = typed ? (length + size - 1) / size : (size == 1 ? 16 : size == 8 ? 4 : 8);
    // Clipped at the end of data memory, and written a block of lines at a
    // time: a count of millions needs no text of its size.
    S8 room = address >= 0 && address < s.view.data_size ? (s.view.data_size - address) / size : 0;
    if (room > 0 && count > room) count = room;
    constexpr S8 units_per_block = 4096;   // whole lines of every unit
    for (S8 done = 0; done < count; done += units_per_block) {
        S8 units = count - done < units_per_block ? count - done : units_per_block;
        if (!format_memory(s.view, address + done * size, units, size, unit == 'f', text, error)) {
            command_error(error);
            return;
        }
        std::fputs(text.c_str(), stdout);
    }
}

void command_display(session &s, const std::string &args)
{
    if (trim(args).empty()) {
        show_displays(s);
        return;
    }
    expression e;
    std::string error;
    if (!parse_expression(args, s.view.symbols, e, error)) {
        command_error(error);
        return;
    }
    S4 number = add_display(s.displays, trim(args));
    if (number == 0) {
        command_error(std::string("no room for more displays (") + std::to_string(display_capacity) + ")");
        return;
    }
    std::string text;
    if (format_print(e, cpu_if_stopped(s), s.view, text, error)) say(std::to_string(number) + ": " + text);
}

void command_undisplay(session &s, const std::string &args)
{
    std::string rest = trim(args);
    // Without numbers the first entry is deleted until none is left, which relies on
    // delete_display closing the gap and lowering entries_ind.
    if (rest.empty()) {
        while (s.displays.entries_ind >= 0) delete_display(s.displays, s.displays.entries[0].number);
        return;
    }
    while (!rest.empty()) {
        std::string word = first_word(rest, rest);
        S8 number;
        // The upper limit keeps the cast to S4 from turning a large number into that of another
        // display.
        if (!parse_number(word, number) || number < 1 || number > 2147483647 ||
            !delete_display(s.displays, static_cast<S4>(number)))
            command_error("no display number " + word);
    }
}

void command_info_display(session &s)
{
    if (s.displays.entries_ind < 0) {
        say("No displays.");
        return;
    }
    for (S8 i = 0; i <= s.displays.entries_ind; i++)
        say(std::to_string(s.displays.entries[i].number) + ": " + s.displays.entries[i].text);
}

void command_info_registers(session &s, const std::string &args)
{
    // An argument is handed to "print" as it is, so any expression works here and a register is
    // shown in the same form.
    if (!trim(args).empty()) {
        command_print(s, args);
        return;
    }
    cpu_state *cpu = cpu_to_look_at(s);
    if (cpu == nullptr) return;
    std::fputs(format_registers(s.view, *cpu).c_str(), stdout);
}

void command_info_stack(session &s)
{
    cpu_state *cpu = cpu_to_look_at(s);
    if (cpu == nullptr) return;
    std::fputs(format_stack(s.view, *cpu).c_str(), stdout);
}

void command_backtrace(session &s)
{
    cpu_state *cpu = cpu_to_look_at(s);
    if (cpu == nullptr) return;
    say(std::string("#0  ") + describe_position(s.view, cpu->ep));
    // From the innermost call outwards; jumpstack_ind is the index of the newest return address
    // and is -1 outside any subroutine. Return addresses are mapped back to their calls, because
    // the instruction after a call may already belong to another source line.
    for (S8 i = cpu->jumpstack_ind, frame = 1; i >= 0; i--, frame++)
        say(std::string("#") + std::to_string(frame) + std::string("  ") + describe_position(s.view, call_site(s.view, cpu->jumpstack[i])));
}

void command_list(session &s, const std::string &args)
{
    if (s.view.symbols == nullptr || !s.has_source) {
        command_error(s.view.symbols != nullptr ? "can't read the source file " + s.view.symbols->info.source : "no debug information: no source lines");
        return;
    }
    if (!trim(args).empty()) {
        location where;
        std::string error;
        if (!resolve_location(s.view, args, where, error)) {
            command_error(error);
            return;
        }
        list_lines(s, where.asked_line - lines_listed / 2);
        return;
    }
    if (s.list_line > 0) {
        list_lines(s, s.list_line);
        return;
    }
    cpu_state *cpu = cpu_if_stopped(s);
    S8 line = line_of(s.view, cpu != nullptr ? cpu->ep : 16);
    list_lines(s, line - lines_listed / 2);
}

void command_set_variable(session &s, const std::string &args)
{
    std::string error;
    if (!set_value(s, args, error)) command_error(error);
}
