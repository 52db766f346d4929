// The debugger's commands with their names, short forms and help texts,
// found the way users type them: a name, a short form, or the unambiguous
// start of a name.
#ifndef W5DB_COMMAND_TABLE_H
#define W5DB_COMMAND_TABLE_H

#include "w5types.h"

#include <string>

enum command_id : U1 {
    CMD_BREAK,
    CMD_TBREAK,
    CMD_DELETE,
    CMD_RUN,
    CMD_CONTINUE,
    CMD_STEP,
    CMD_STEPI,
    CMD_NEXT,
    CMD_FINISH,
    CMD_UNTIL,
    CMD_PRINT,
    CMD_X,
    CMD_DISPLAY,
    CMD_UNDISPLAY,
    CMD_WATCH,
    CMD_INFO,
    CMD_BACKTRACE,
    CMD_LIST,
    CMD_CPU,
    CMD_KILL,
    CMD_HELP,
    CMD_QUIT,
};

enum info_id : U1 {
    INFO_BREAKPOINTS,
    INFO_WATCHPOINTS,
    INFO_REGISTERS,
    INFO_STACK,
    INFO_CPUS,
    INFO_DISPLAY,
};

struct command_entry {
    const char *name;
    const char *short_forms;   // blank-separated, e.g. "b br"
    U1 id;
    const char *usage;
    const char *help;
};

extern const command_entry commands[];
extern const S8 commands_ind;
extern const command_entry info_commands[];
extern const S8 info_commands_ind;

constexpr S8 command_unknown = -1;
constexpr S8 command_ambiguous = -2;

// Index of word in table[0..last]: its name, one of its short forms, or the
// start of exactly one name; command_unknown or command_ambiguous otherwise.
S8 find_command(const command_entry *table, S8 last, const std::string &word);

// The names that start with word, blank-separated (for the ambiguity message).
std::string commands_starting_with(const command_entry *table, S8 last, const std::string &word);

#endif
