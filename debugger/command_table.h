// The debugger's commands as rows: name, short forms, usage, help and the
// handler that runs it. Commands are found the way users type them: a name,
// a short form, or the unambiguous start of a name.
#ifndef W5DB_COMMAND_TABLE_H
#define W5DB_COMMAND_TABLE_H

#include "w5types.h"

#include <string>

struct session;

// What follows a command's name on its line.
struct command_call {
    std::string args;       // the words after the name
    std::string format;     // the /FORMAT glued to the name, for a row that takes one
};

using command_handler = void (*)(session &s, const command_call &call);

struct command_row {
    const char *name;
    const char *short_forms;   // blank-separated, e.g. "b br"
    const char *usage;
    const char *help;
    command_handler handler;
    bool takes_format;         // NAME/FORMAT is allowed
};

extern const command_row commands[];
extern const S8 commands_ind;
// The subcommands of info, set and show.
extern const command_row info_commands[];
extern const S8 info_commands_ind;
extern const command_row set_commands[];
extern const S8 set_commands_ind;
extern const command_row show_commands[];
extern const S8 show_commands_ind;

constexpr S8 command_unknown = -1;
constexpr S8 command_ambiguous = -2;

// Index of word in table[0..last]: its name, one of its short forms, or the
// start of exactly one name; command_unknown or command_ambiguous otherwise.
S8 find_command(const command_row *table, S8 last, const std::string &word);

// The names that start with word, blank-separated (for the ambiguity message).
std::string commands_starting_with(const command_row *table, S8 last, const std::string &word);

#endif
