#include "debugger/commands.h"

#include "debugger/breakpoints.h"
#include "debugger/control.h"
#include "debugger/expression.h"
#include "debugger/location.h"
#include "debugger/symbols.h"
#include "debugger/value_format.h"
#include "debugger/words.h"
#include "format/data_types.h"

#include <cstdio>

namespace {
constexpr S8 default_watch_length = 8;

// The text of a watchpoint for messages: "table (8 bytes at 4096)" when it was set by name, or
// just "8 bytes at 4096" when it was set by address.
std::string watch_where(const stop_entry &w)
{
    std::string range = std::to_string(w.length) + (w.length == 1 ? " byte" : " bytes") + std::string(" at ") + std::to_string(w.address);
    return w.text.empty() ? range : w.text + " (" + range + ")";
}

// Splits "WHAT if CONDITION" at the word "if"; false after the message when
// "if" has nothing after it.
bool split_condition(const std::string &args, std::string &what, std::string &condition_text)
{
    std::string text = trim(args);
    what = text;
    condition_text.clear();
    for (size_t at = 0; (at = text.find("if", at)) != std::string::npos; at += 2) {
        bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t';
        bool ends = at + 2 == text.size() || text[at + 2] == ' ' || text[at + 2] == '\t';
        if (!starts || !ends) continue;
        what = trim(text.substr(0, at));
        condition_text = trim(text.substr(at + 2));
        if (!condition_text.empty()) return true;
        command_error("a condition is needed after \"if\"");
        return false;
    }
    return true;
}

// The breakpoint or watchpoint number that word names; 0 after the message.
S4 stop_number(const std::string &word)
{
    S8 number;
    if (parse_number(word, number) && number >= 1 && number <= 2147483647) return static_cast<S4>(number);
    command_error("not a breakpoint number: " + word);
    return 0;
}
} // namespace

bool parse_watch(session &s, const std::string &args, stop_entry &w, std::string &error)
{
    expression e;
    S8 length = 0;
    if (!parse_expression(args, s.view.symbols, e, error)) {
        size_t blank = trim(args).find_last_of(" \t");
        if (blank == std::string::npos || !parse_number(trim(args).substr(blank + 1), length)) return false;
        std::string first_error = error;
        error.clear();
        if (!parse_expression(trim(args).substr(0, blank), s.view.symbols, e, error)) {
            error = first_error;
            return false;
        }
        if (e.kind == EXPR_VARIABLE || e.kind == EXPR_ELEMENT) {
            error = "a variable or an element brings its own length";
            return false;
        }
    }
    std::string unused;
    cpu_state *cpu = stopped_cpu(s, unused);
    S8 address, own_length;
    if (!expression_address(e, cpu, s.view, address, own_length, error)) return false;
    U1 type = BYTE;
    if (e.kind == EXPR_VARIABLE || e.kind == EXPR_ELEMENT) {
        type = e.variable->type;
        length = own_length;
    } else {
        if (length == 0) length = default_watch_length;
        if (length == 8) type = QUADWORD;
    }
    if (length < 1 || length > watch_length_limit) {
        error = std::string("a watchpoint covers 1 to ") + std::to_string(watch_length_limit) + " bytes";
        return false;
    }
    if (address < 0 || address > s.view.data_size - length) {
        error = std::string("address ") + std::to_string(address) + " is outside data memory (0 to " +
                std::to_string(s.view.data_size - 1) + ")";
        return false;
    }
    w.kind = STOP_WATCH;
    w.address = address;
    w.length = length;
    w.type = type;
    w.text = e.kind == EXPR_VARIABLE || e.kind == EXPR_ELEMENT ? e.text : "";
    w.value.assign(s.view.data + address, s.view.data + address + length);
    return true;
}

void command_break(session &s, const std::string &args, bool temporary)
{
    std::string place, condition_text;
    if (!split_condition(args, place, condition_text)) return;
    location where;
    std::string error;
    if (!resolve_location(s.view, place, where, error)) {
        command_error(error);
        return;
    }
    stop_entry b{};
    b.kind = temporary ? STOP_TBREAK : STOP_BREAK;
    b.position = where.position;
    b.text = place;
    S4 number = add_stop_entry(s, b, condition_text, error);
    if (number == 0) {
        command_error(error);
        return;
    }
    std::string text = std::string(temporary ? "Temporary breakpoint " : "Breakpoint ") + std::to_string(number) +
                       std::string(" at ") + describe_position(s.view, where.position);
    if (where.asked_line != where.line)
        text += std::string(" (no code at line ") + std::to_string(where.asked_line) + ": moved to line " +
                std::to_string(where.line) + ")";
    say(text);
}

// A bad word is reported and skipped, and the remaining numbers are still handled.
void command_delete(session &s, const std::string &args)
{
    std::string rest = trim(args);
    if (rest.empty()) {
        delete_all_stops(s.stops);
        control_update_flags();
        return;
    }
    while (!rest.empty()) {
        std::string word = first_word(rest, rest);
        S8 number;
        // The upper limit is the largest value S4 can hold. Without it the cast below could turn
        // 4294967297 into 1 and delete the wrong entry.
        if (!parse_number(word, number) || number < 1 || number > 2147483647) {
            command_error("not a breakpoint number: " + word);
        } else if (!delete_stop(s.stops, static_cast<S4>(number))) {
            command_error("no breakpoint or watchpoint number " + word);
        }
    }
    // Done once after the loop, since each call goes over all of the code.
    control_update_flags();
}

void command_watch(session &s, const std::string &args)
{
    std::string what, condition_text;
    if (!split_condition(args, what, condition_text)) return;
    stop_entry w{};
    std::string error;
    S4 number = parse_watch(s, what, w, error) ? add_stop_entry(s, w, condition_text, error) : 0;
    if (number == 0) {
        command_error(error);
        return;
    }
    say(std::string("Watchpoint ") + std::to_string(number) + ": " + watch_where(*find_stop(s.stops, number)));
}

void command_info_breakpoints(session &s, bool watches_only)
{
    bool any = false;
    for (S8 i = 0; i <= s.stops.entries_ind; i++) {
        const stop_entry &e = s.stops.entries[i];
        if (watches_only && e.kind != STOP_WATCH) continue;
        if (!any) say("Num  Type        Hits  Where");
        any = true;
        const char *type = e.kind == STOP_WATCH ? "watchpoint" : e.kind == STOP_TBREAK ? "tbreak" : "breakpoint";
        char head[64];
        std::snprintf(head, sizeof head, "%-4d %-11s %-5lld ", e.number, type, static_cast<long long>(e.hits));
        say(head + (e.kind == STOP_WATCH ? watch_where(e) : describe_position(s.view, e.position)));
        if (e.has_condition) say("\tstop only if " + e.cond.text);
        if (e.ignore_count == 1) say("\tWill ignore next crossing of breakpoint.");
        else if (e.ignore_count > 1) say("\tWill ignore next " + std::to_string(e.ignore_count) + " crossings of breakpoint.");
    }
    if (!any) say(watches_only ? "No watchpoints." : "No breakpoints or watchpoints.");
}

void command_condition(session &s, const std::string &args)
{
    std::string text;
    std::string word = first_word(args, text);
    if (word.empty()) {
        command_error("usage: condition NUMBER [CONDITION]");
        return;
    }
    S4 number = stop_number(word);
    if (number == 0) return;
    std::string error;
    if (!set_stop_condition(s, number, text, error)) {
        command_error(error);
        return;
    }
    if (text.empty()) say("Breakpoint " + word + " now unconditional.");
}

void command_ignore(session &s, const std::string &args)
{
    std::string rest;
    std::string word = first_word(args, rest);
    if (word.empty() || rest.empty()) {
        command_error("usage: ignore NUMBER COUNT");
        return;
    }
    S4 number = stop_number(word);
    if (number == 0) return;
    S8 count;
    if (!parse_number(rest, count)) {
        command_error("not a count: " + rest);
        return;
    }
    std::string error;
    if (!set_ignore_count(s, number, count, error)) {
        command_error(error);
        return;
    }
    say(ignore_message(number, count));
}

std::string ignore_message(S4 number, S8 count)
{
    std::string n = std::to_string(number);
    if (count <= 0) return "Will stop next time breakpoint " + n + " is reached.";
    if (count == 1) return "Will ignore next crossing of breakpoint " + n + ".";
    return "Will ignore next " + std::to_string(count) + " crossings of breakpoint " + n + ".";
}
