/*
 * Holds the debugger's two command tables and turns a typed word into an index into one of them.
 * The lookup works on whichever table it is given, so top-level commands and the topics of "info"
 * follow the same rules. A full name or short form wins at once; only then is the word tried as
 * the start of a name. A negative result means no entry was chosen, and commands_starting_with can
 * then list the candidates of an ambiguous word.
 */
#include "debugger/command_table.h"

#include "debugger/words.h"

// Short forms must stay distinct from each other and from the names, since the first entry that
// matches exactly wins and would hide a later one. The order of the entries is also the order in
// which candidates are listed for an ambiguous word.
const command_entry commands[] = {
    {"break", "b br", CMD_BREAK, "break LOCATION",
     "Stop before the instruction at LOCATION: a label (loop or :loop), a source line (12 or prog.w5asm:12)\n"
     "or a code position (*60). A line without code moves to the next line that has some."},
    {"tbreak", "tb", CMD_TBREAK, "tbreak LOCATION", "Like break, but the breakpoint is deleted when it is hit."},
    {"delete", "d", CMD_DELETE, "delete [NUMBER...]",
     "Delete the breakpoints and watchpoints with these numbers, or all of them."},
    {"run", "r", CMD_RUN, "run [< FILE]",
     "Start the program from the beginning, with its standard input read from FILE when given."},
    {"continue", "c cont", CMD_CONTINUE, "continue", "Let every CPU run on until something stops one of them."},
    {"step", "s", CMD_STEP, "step [COUNT]", "Run the current CPU to the next source line, into subroutines."},
    {"stepi", "si", CMD_STEPI, "stepi [COUNT]", "Run the current CPU for one instruction."},
    {"next", "n", CMD_NEXT, "next [COUNT]", "Run the current CPU to the next source line, over subroutine calls."},
    {"finish", "fin", CMD_FINISH, "finish", "Run the current CPU until the current subroutine returns."},
    {"until", "u", CMD_UNTIL, "until [LOCATION]",
     "Run the current CPU to a line after the current one (out of a loop), or to LOCATION,\n"
     "stopping also when the current subroutine returns."},
    {"print", "p inspect", CMD_PRINT, "print EXPRESSION",
     "Show a register (r5, f3), a register plus an offset (r5+8), a variable (table) or an element (table[3])."},
    {"x", "", CMD_X, "x[/COUNT[UNIT]] ADDRESS",
     "Dump data memory from ADDRESS (a number, a variable, an element or a register plus an offset);\n"
     "UNIT is b (bytes, the default), w, d, q (words of 2, 4 and 8 bytes) or f (doubles)."},
    {"display", "disp", CMD_DISPLAY, "display [EXPRESSION]",
     "Show EXPRESSION at every stop (as print does); without one, show all displays now."},
    {"undisplay", "", CMD_UNDISPLAY, "undisplay [NUMBER...]", "Delete the displays with these numbers, or all."},
    {"watch", "", CMD_WATCH, "watch VARIABLE | ELEMENT | ADDRESS [LENGTH]",
     "Stop when a store changes the variable, the element or LENGTH bytes (8 by default) from ADDRESS,\n"
     "and show the old and the new value and the instruction that stored."},
    {"info", "i", CMD_INFO, "info WHAT",
     "info breakpoints | watchpoints | registers [REGISTER] | stack | cpus | display"},
    {"backtrace", "bt where", CMD_BACKTRACE, "backtrace",
     "Show the return stack of the current CPU: where it is, and every subroutine call on the way."},
    {"list", "l", CMD_LIST, "list [LOCATION]",
     "Show ten source lines around LOCATION or the current line; again, the ten after them."},
    {"cpu", "", CMD_CPU, "cpu [NUMBER]", "Make CPU NUMBER the current one for the commands that look at a CPU."},
    {"kill", "k", CMD_KILL, "kill", "End the program being debugged."},
    {"help", "h", CMD_HELP, "help [COMMAND]", "List the commands, or explain one."},
    {"quit", "q exit", CMD_QUIT, "quit", "End the program, if it runs, and leave the debugger."},
};
// The last valid index, not the count: 22 entries give 21, and loops over the table run with <=.
const S8 commands_ind = static_cast<S8>(sizeof commands / sizeof commands[0]) - 1;

// The ids here are info_id values, which overlap with command_id (both start at 0), so an id means
// something only together with the table it came from.
const command_entry info_commands[] = {
    {"breakpoints", "b break", INFO_BREAKPOINTS, "info breakpoints", "List the breakpoints and watchpoints."},
    {"watchpoints", "wat", INFO_WATCHPOINTS, "info watchpoints", "List the watchpoints."},
    {"registers", "r reg", INFO_REGISTERS, "info registers [REGISTER]",
     "Show the position and the non-zero registers of the current CPU, or one register."},
    {"stack", "s", INFO_STACK, "info stack",
     "Show the data stack of the current CPU from its top, as quadwords and bytes."},
    {"cpus", "threads", INFO_CPUS, "info cpus", "Show every running CPU with its state and position."},
    {"display", "", INFO_DISPLAY, "info display", "List the displays."},
};
const S8 info_commands_ind = static_cast<S8>(sizeof info_commands / sizeof info_commands[0]) - 1;

namespace {
// Takes the blank-separated list apart one word at a time and compares whole words, so "b" matches
// in "b br" but "con" does not match "c cont".
bool has_short_form(const command_entry &entry, const std::string &word)
{
    // An entry without short forms has "" here, which skips the loop and gives false.
    std::string rest = entry.short_forms;
    while (!rest.empty()) {
        if (first_word(rest, rest) == word) return true;
    }
    return false;
}
} // namespace

// Returns an index into the table, not the entry's id. Callers must test for both negative results
// before using it as an index.
S8 find_command(const command_entry *table, S8 last, const std::string &word)
{
    // An empty word is the start of every name, so without this test it would come out as
    // ambiguous instead of unknown.
    if (word.empty()) return command_unknown;
    // Exact matches need a pass of their own before any prefix is tried: "step" is also the start
    // of "stepi", and "u" is the start of both "undisplay" and "until" but is the short form of
    // "until".
    for (S8 i = 0; i <= last; i++) {
        if (word == table[i].name || has_short_form(table[i], word)) return i;
    }
    S8 found = command_unknown;
    // Only names count here, not short forms. "st" fits "step" and "stepi" and is ambiguous, while
    // "co" fits "continue" alone and finds it.
    for (S8 i = 0; i <= last; i++) {
        // A word longer than the name can't match, because compare cuts the range at the end of
        // the name and the lengths then differ.
        if (std::string(table[i].name).compare(0, word.size(), word) != 0) continue;
        if (found != command_unknown) return command_ambiguous;
        found = i;
    }
    return found;
}

// Uses the same prefix test as the second pass of find_command, so it lists the names that made
// the word ambiguous: "st" gives "step stepi".
std::string commands_starting_with(const command_entry *table, S8 last, const std::string &word)
{
    std::string names;
    for (S8 i = 0; i <= last; i++) {
        if (std::string(table[i].name).compare(0, word.size(), word) != 0) continue;
        if (!names.empty()) names += ' ';
        names += table[i].name;
    }
    return names;
}
