// Where the commands come from: a terminal, with line editing, history and
// completion of command names, or a file or pipe, whose lines are echoed
// after the prompt so that a session's output reads like the terminal's.
#ifndef W5DB_LINE_INPUT_H
#define W5DB_LINE_INPUT_H

#include <cstdio>
#include <string>

struct command_input {
    FILE *file;
    bool interactive;
};

// Starts line editing on the terminal in and loads the history from
// $HOME/.w5db_history.
void start_line_editing(FILE *in, FILE *out);

// Saves the history of the terminal session.
void save_history();

// Reads one command line; false at the end of the input.
bool read_command(command_input &input, const char *prompt, std::string &line);

#endif
