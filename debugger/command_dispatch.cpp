#include "debugger/command_table.h"
#include "debugger/commands.h"
#include "debugger/words.h"

#include <cstdio>

void command_help(const std::string &args)
{
    std::string topic = trim(args);
    if (topic.empty()) {
        say("Commands (short forms in brackets; help COMMAND tells more):");
        for (S8 i = 0; i <= commands_ind; i++) {
            std::string forms = commands[i].short_forms;
            char line[160];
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

void run_subcommand(session &s, const std::string &args, const command_row *table, S8 last, const char *command)
{
    std::string rest;
    std::string word = first_word(args, rest);
    S8 i = find_command(table, last, word);
    if (i == command_ambiguous) {
        command_error(std::string("ambiguous: ") + command + " " + word + " (" + commands_starting_with(table, last, word) + ")");
        return;
    }
    if (i < 0) {
        std::string names;
        for (S8 k = 0; k <= last; k++) names += std::string(k == 0 ? "" : k == last ? " or " : ", ") + table[k].name;
        command_error(word.empty() ? std::string(command) + " what? " + names
                                   : std::string("no ") + command + " \"" + word + "\"; try help " + command);
        return;
    }
    table[i].handler(s, {rest, ""});
}

void execute_command(session &s, const std::string &line)
{
    command_call call;
    std::string word = first_word(line, call.args);
    if (word.empty() || word[0] == '#') return;
    size_t slash = word.find('/');
    if (slash != std::string::npos && slash > 0) {
        call.format = word.substr(slash + 1);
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
    if (!call.format.empty() && !commands[i].takes_format) {
        command_error("only x takes a /FORMAT");
        return;
    }
    commands[i].handler(s, call);
}
