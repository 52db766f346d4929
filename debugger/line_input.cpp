/*
 * Reads command lines through the editing library for a terminal, or with getline for other input.
 * start_line_editing comes before the first interactive read, since it sets the streams, the
 * completion hook and the history path that save_history later writes to.
 */
#include "debugger/line_input.h"

#include "debugger/command_table.h"
#include "lib-func/string.h"

#include <editline/readline.h>

#include <cstdlib>
#include <cstring>

namespace {
std::string history_path;

// Command names for completion, one per call, as the line-editing library asks.
char *complete_command(const char *text, int state)
{
    static S8 next;
    // State 0 marks a new word and restarts the scan; later calls go on from the static index
    // until null ends the list.
    if (state == 0) next = 0;
    size_t length = std::strlen(text);
    while (next <= commands_ind) {
        const char *name = commands[next++].name;
        // The library frees each match, so it gets a copy, not the table's string.
        if (std::strncmp(name, text, length) == 0) return strdup(name);
    }
    return nullptr;
}

char **complete(const char *text, int start, int)
{
    // Only the first word is a command; later words are left alone.
    if (start != 0) return nullptr;
    return rl_completion_matches(text, complete_command);
}
} // namespace

void start_line_editing(FILE *in, FILE *out)
{
    rl_instream = in;
    rl_outstream = out;
    rl_readline_name = "w5db";
    rl_attempted_completion_function = complete;
    using_history();
    if (const char *home = get_home()) {
        history_path = std::string(home) + "/.w5db_history";
        read_history(history_path.c_str());
    }
}

void save_history()
{
    // The path stays empty when no home directory was found, and then nothing is written.
    if (!history_path.empty()) write_history(history_path.c_str());
}

bool read_command(command_input &input, const char *prompt, std::string &line)
{
    std::fflush(stdout);
    if (input.interactive) {
        char *text = readline(prompt);
        if (text == nullptr) return false;
        line = text;
        std::free(text);
        if (!line.empty()) add_history(line.c_str());
        return true;
    }
    char *text = nullptr;
    size_t size = 0;
    ssize_t length = getline(&text, &size, input.file);
    if (length < 0) {
        // getline may have allocated the buffer even when it fails.
        std::free(text);
        return false;
    }
    line.assign(text, static_cast<size_t>(length));
    std::free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::printf("%s%s\n", prompt, line.c_str());
    return true;
}
