/*
 * Turns one typed debugger line into a call of the matching command function. execute_command
 * splits off the first word and a possible /FORMAT, looks the word up in the commands table and
 * switches on the id found there. The info command repeats the look-up in its own table through
 * run_info, and help prints from the same commands table. Input errors are reported through
 * command_error and leave the session as it was.
 */
#include "debugger/command_table.h"
#include "debugger/commands.h"
#include "debugger/control.h"
#include "debugger/words.h"

#include <cstdio>

namespace {
void show_help(const std::string &args)
{
    std::string topic = trim(args);
    if (topic.empty()) {
        say("Commands (short forms in brackets; help COMMAND tells more):");
        // commands_ind is the index of the last entry, not the number of entries, hence the <=.
        for (S8 i = 0; i <= commands_ind; i++) {
            std::string forms = commands[i].short_forms;
            char line[160];
            // The usage is padded to 44 columns so that the short forms line up; snprintf cuts a
            // longer line to 159 characters.
            std::snprintf(line, sizeof line, "  %-44s %s", commands[i].usage,
                          forms.empty() ? "" : ("(" + forms + ")").c_str());
            say(line);
        }
        return;
    }
    S8 i = find_command(commands, commands_ind, topic);
    if (i < 0) {
        command_error("no command \"" + topic + "\"; try help");
        return;
    }
    say(std::string("usage: ") + commands[i].usage);
    say(commands[i].help);
}

void run_info(session &s, const std::string &args)
{
    std::string rest;
    std::string word = first_word(args, rest);
    S8 i = find_command(info_commands, info_commands_ind, word);
    // Checked before the general i < 0 case so that the user sees the candidates instead of "no
    // info".
    if (i == command_ambiguous) {
        command_error("ambiguous: info " + word + " (" + commands_starting_with(info_commands, info_commands_ind, word) + ")");
        return;
    }
    if (i < 0) {
        command_error(word.empty() ? "info what? breakpoints, watchpoints, registers, stack, cpus or display"
                                   : "no info \"" + word + "\"; try help info");
        return;
    }
    switch (info_commands[i].id) {
    // Breakpoints and watchpoints share one listing function; the flag selects the watchpoints.
    case INFO_BREAKPOINTS: command_info_breakpoints(s, false); break;
    case INFO_WATCHPOINTS: command_info_breakpoints(s, true); break;
    case INFO_REGISTERS: command_info_registers(s, rest); break;
    case INFO_STACK: command_info_stack(s); break;
    case INFO_CPUS: command_info_cpus(s); break;
    case INFO_DISPLAY: command_info_display(s); break;
    default: break;
    }
}
} // namespace

void execute_command(session &s, const std::string &line)
{
    std::string args;
    std::string word = first_word(line, args);
    // Blank lines and lines starting with '#' do nothing.
    if (word.empty() || word[0] == '#') return;
    std::string format;
    size_t slash = word.find('/');
    // "x/4b 32" has the first word "x/4b", which becomes the command "x" and the format "4b", with
    // "32" left in args. A slash in first place is not split off, so such a word goes to the
    // look-up whole.
    if (slash != std::string::npos && slash > 0) {
        format = word.substr(slash + 1);
        word = word.substr(0, slash);
    }
    S8 i = find_command(commands, commands_ind, word);
    if (i == command_ambiguous) {
        command_error("ambiguous command \"" + word + "\": " + commands_starting_with(commands, commands_ind, word));
        return;
    }
    if (i < 0) {
        command_error("unknown command \"" + word + "\"; try help");
        return;
    }
    U1 id = commands[i].id;
    // Tested on the id after the look-up, so it holds for short forms too. A slash with nothing
    // behind it leaves format empty and passes for any command.
    if (!format.empty() && id != CMD_X) {
        command_error("only x takes a /FORMAT");
        return;
    }
    switch (id) {
    case CMD_BREAK: command_break(s, args, false); break;
    case CMD_TBREAK: command_break(s, args, true); break;
    case CMD_DELETE: command_delete(s, args); break;
    case CMD_RUN: command_run(s, args); break;
    case CMD_CONTINUE: command_continue(s, args); break;
    case CMD_STEP: command_step(s, args, STEP_LINE); break;
    case CMD_STEPI: command_step(s, args, STEP_INSTRUCTION); break;
    case CMD_NEXT: command_step(s, args, STEP_OVER); break;
    case CMD_FINISH: command_finish(s, args); break;
    case CMD_UNTIL: command_until(s, args); break;
    case CMD_PRINT: command_print(s, args); break;
    case CMD_X: command_x(s, format, args); break;
    case CMD_DISPLAY: command_display(s, args); break;
    case CMD_UNDISPLAY: command_undisplay(s, args); break;
    case CMD_WATCH: command_watch(s, args); break;
    case CMD_INFO: run_info(s, args); break;
    case CMD_BACKTRACE: command_backtrace(s); break;
    case CMD_LIST: command_list(s, args); break;
    case CMD_CPU: command_cpu(s, args); break;
    case CMD_KILL: command_kill(s, args); break;
    case CMD_HELP: show_help(args); break;
    // Just sets a flag; leaving is up to the code that reads s.quit.
    case CMD_QUIT: s.quit = true; break;
    default: break;
    }
}
