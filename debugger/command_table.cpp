#include "debugger/command_table.h"

#include "debugger/commands.h"
#include "debugger/control.h"
#include "debugger/words.h"

const command_row commands[] = {
    {"break", "b br", "break LOCATION [if CONDITION]",
     "Stop before the instruction at LOCATION: a label (loop or :loop), a source line (12 or prog.w5asm:12)\n"
     "or a code position (*60). A line without code moves to the next line that has some.\n"
     "With if CONDITION only when it holds: two values compared with == != < > <= >=, or one that is not 0;\n"
     "a value is a register, a variable, an element or a constant (r5 == 3, table[2] > f1, total).",
     [](session &s, const command_call &c) { command_break(s, c.args, false); }, false},
    {"tbreak", "tb", "tbreak LOCATION [if CONDITION]", "Like break, but the breakpoint is deleted when it stops the program.",
     [](session &s, const command_call &c) { command_break(s, c.args, true); }, false},
    {"delete", "d", "delete [NUMBER...]",
     "Delete the breakpoints and watchpoints with these numbers, or all of them.",
     [](session &s, const command_call &c) { command_delete(s, c.args); }, false},
    {"condition", "", "condition NUMBER [CONDITION]",
     "Stop at breakpoint or watchpoint NUMBER only when CONDITION holds (as for break ... if);\n"
     "without one, always.",
     [](session &s, const command_call &c) { command_condition(s, c.args); }, false},
    {"ignore", "", "ignore NUMBER COUNT",
     "Let the next COUNT crossings of breakpoint or watchpoint NUMBER pass without stopping.",
     [](session &s, const command_call &c) { command_ignore(s, c.args); }, false},
    {"run", "r", "run [< FILE]",
     "Start the program from the beginning, with its standard input read from FILE when given.",
     [](session &s, const command_call &c) { command_run(s, c.args); }, false},
    {"continue", "c cont", "continue [COUNT]",
     "Let every CPU run on until something stops one of them; with COUNT, the breakpoint where the\n"
     "program stopped lets the next COUNT - 1 crossings pass.",
     [](session &s, const command_call &c) { command_continue(s, c.args); }, false},
    {"step", "s", "step [COUNT]", "Run the current CPU to the next source line, into subroutines.",
     [](session &s, const command_call &c) { command_step(s, c.args, STEP_LINE); }, false},
    {"stepi", "si", "stepi [COUNT]", "Run the current CPU for one instruction.",
     [](session &s, const command_call &c) { command_step(s, c.args, STEP_INSTRUCTION); }, false},
    {"next", "n", "next [COUNT]", "Run the current CPU to the next source line, over subroutine calls.",
     [](session &s, const command_call &c) { command_step(s, c.args, STEP_OVER); }, false},
    {"finish", "fin", "finish", "Run the current CPU until the current subroutine returns.",
     [](session &s, const command_call &c) { command_finish(s, c.args); }, false},
    {"until", "u", "until [LOCATION]",
     "Run the current CPU to a line after the current one (out of a loop), or to LOCATION,\n"
     "stopping also when the current subroutine returns.",
     [](session &s, const command_call &c) { command_until(s, c.args); }, false},
    {"print", "p inspect", "print EXPRESSION",
     "Show a register (r5, f3), a register plus an offset (r5+8), a variable (table) or an element (table[3]).",
     [](session &s, const command_call &c) { command_print(s, c.args); }, false},
    {"x", "", "x[/COUNT[UNIT]] ADDRESS",
     "Dump data memory from ADDRESS (a number, a variable, an element or a register plus an offset);\n"
     "UNIT is b (bytes, the default), w, d, q (words of 2, 4 and 8 bytes) or f (doubles).",
     [](session &s, const command_call &c) { command_x(s, c.format, c.args); }, true},
    {"display", "disp", "display [EXPRESSION]",
     "Show EXPRESSION at every stop (as print does); without one, show all displays now.",
     [](session &s, const command_call &c) { command_display(s, c.args); }, false},
    {"undisplay", "", "undisplay [NUMBER...]", "Delete the displays with these numbers, or all.",
     [](session &s, const command_call &c) { command_undisplay(s, c.args); }, false},
    {"watch", "", "watch VARIABLE | ELEMENT | ADDRESS [LENGTH] [if CONDITION]",
     "Stop when a store changes the variable, the element or LENGTH bytes (8 by default) from ADDRESS,\n"
     "and show the old and the new value and the instruction that stored; with if CONDITION only when\n"
     "it holds after the store.",
     [](session &s, const command_call &c) { command_watch(s, c.args); }, false},
    {"info", "i", "info WHAT",
     "info breakpoints | watchpoints | registers [REGISTER] | stack | cpus | display",
     [](session &s, const command_call &c) { run_subcommand(s, c.args, info_commands, info_commands_ind, "info"); }, false},
    {"backtrace", "bt where", "backtrace",
     "Show the return stack of the current CPU: where it is, and every subroutine call on the way.",
     [](session &s, const command_call &) { command_backtrace(s); }, false},
    {"list", "l", "list [LOCATION]",
     "Show ten source lines around LOCATION or the current line; again, the ten after them.",
     [](session &s, const command_call &c) { command_list(s, c.args); }, false},
    {"set", "", "set variable | scheduler-locking ...",
     "set variable TARGET = VALUE (also set var): store VALUE (a constant, a register, a variable or an\n"
     "element) into a register, a variable, an element, or data memory as {b|w|d|q|f}ADDRESS.\n"
     "set scheduler-locking off | on | step: let every CPU run, only the current one, or only the current\n"
     "one while it steps (step, next, stepi).",
     [](session &s, const command_call &c) { run_subcommand(s, c.args, set_commands, set_commands_ind, "set"); }, false},
    {"show", "", "show scheduler-locking", "Show a setting.",
     [](session &s, const command_call &c) { run_subcommand(s, c.args, show_commands, show_commands_ind, "show"); }, false},
    {"cpu", "", "cpu [NUMBER]", "Make CPU NUMBER the current one for the commands that look at a CPU.",
     [](session &s, const command_call &c) { command_cpu(s, c.args); }, false},
    {"kill", "k", "kill", "End the program being debugged.",
     [](session &s, const command_call &c) { command_kill(s, c.args); }, false},
    {"help", "h", "help [COMMAND]", "List the commands, or explain one.",
     [](session &, const command_call &c) { command_help(c.args); }, false},
    {"quit", "q exit", "quit", "End the program, if it runs, and leave the debugger.",
     [](session &s, const command_call &) { s.quit = true; }, false},
};
// The last valid index, not the count: 22 entries give 21, and loops over the table run with <=.
const S8 commands_ind = static_cast<S8>(sizeof commands / sizeof commands[0]) - 1;

const command_row info_commands[] = {
    {"breakpoints", "b break", "info breakpoints", "List the breakpoints and watchpoints.",
     [](session &s, const command_call &) { command_info_breakpoints(s, false); }, false},
    {"watchpoints", "wat", "info watchpoints", "List the watchpoints.",
     [](session &s, const command_call &) { command_info_breakpoints(s, true); }, false},
    {"registers", "r reg", "info registers [REGISTER]",
     "Show the position and the non-zero registers of the current CPU, or one register.",
     [](session &s, const command_call &c) { command_info_registers(s, c.args); }, false},
    {"stack", "s", "info stack",
     "Show the data stack of the current CPU from its top, as quadwords and bytes.",
     [](session &s, const command_call &) { command_info_stack(s); }, false},
    {"cpus", "threads", "info cpus", "Show every running CPU with its state and position.",
     [](session &s, const command_call &) { command_info_cpus(s); }, false},
    {"display", "", "info display", "List the displays.",
     [](session &s, const command_call &) { command_info_display(s); }, false},
};
const S8 info_commands_ind = static_cast<S8>(sizeof info_commands / sizeof info_commands[0]) - 1;

const command_row set_commands[] = {
    {"variable", "var", "set variable TARGET = VALUE",
     "Store VALUE (a constant, a register, a variable or an element) into a register of the current CPU,\n"
     "a variable, an element, or data memory as {b|w|d|q|f}ADDRESS, as the machine's stores do.",
     [](session &s, const command_call &c) { command_set_variable(s, c.args); }, false},
    {"scheduler-locking", "", "set scheduler-locking off | on | step",
     "Let every CPU run, only the current one, or only the current one while it steps.",
     [](session &s, const command_call &c) { command_set_scheduler_locking(s, c.args); }, false},
};
const S8 set_commands_ind = static_cast<S8>(sizeof set_commands / sizeof set_commands[0]) - 1;

const command_row show_commands[] = {
    {"scheduler-locking", "", "show scheduler-locking", "Show which CPUs run when the program runs on.",
     [](session &s, const command_call &) { command_show_scheduler_locking(s); }, false},
};
const S8 show_commands_ind = static_cast<S8>(sizeof show_commands / sizeof show_commands[0]) - 1;

namespace {
bool has_short_form(const command_row &entry, const std::string &word)
{
    std::string rest = entry.short_forms;
    while (!rest.empty()) {
        if (first_word(rest, rest) == word) return true;
    }
    return false;
}
} // namespace

S8 find_command(const command_row *table, S8 last, const std::string &word)
{
    if (word.empty()) return command_unknown;
    for (S8 i = 0; i <= last; i++) {
        if (word == table[i].name || has_short_form(table[i], word)) return i;
    }
    S8 found = command_unknown;
    for (S8 i = 0; i <= last; i++) {
        if (std::string(table[i].name).compare(0, word.size(), word) != 0) continue;
        if (found != command_unknown) return command_ambiguous;
        found = i;
    }
    return found;
}

std::string commands_starting_with(const command_row *table, S8 last, const std::string &word)
{
    std::string names;
    for (S8 i = 0; i <= last; i++) {
        if (std::string(table[i].name).compare(0, word.size(), word) != 0) continue;
        if (!names.empty()) names += ' ';
        names += table[i].name;
    }
    return names;
}
