#include "assembler/tokenizer.h"

#include "assembler/asm_state.h"
#include "assembler/diagnostics.h"
#include "lib-func/string.h"

namespace {
bool is_separator(U1 c) { return c == ' ' || c == ',' || c == '\n'; }

// Appends c to the argument; 1 after a message when it would reach 512 characters.
S2 append(U1 *arg, S8 &len, U1 c)
{
    if (len >= line_buffer_size - 1) {
        print_out("error: line %lli: argument too long!\n", line_no());
        error_arg(line_args_ind, "argument longer than %i characters", line_buffer_size - 1);
        return 1;
    }
    arg[len++] = c;
    return 0;
}

// Escapes inside quotes: "@@q" stands for a double quote, "@@c" for a comma.
U1 escaped(const U1 *at)
{
    if (at[0] != '@' || at[1] != '@') return 0;
    if (at[2] == 'q') return '"';
    if (at[2] == 'c') return ',';
    return 0;
}
} // namespace

S2 split_args(const U1 *line)
{
    const S8 len = strlen_safe(line, line_buffer_size);
    S8 i = 0;
    line_args_ind = -1;
    line_args[0][0] = 0;   // a line of blanks alone reads as one empty argument
    for (;;) {
        while (i < len && line[i] == ' ') i++;
        if (i >= len) return 0;
        if (line_args_ind >= max_line_args - 1) {
            print_out("error: line %lli too much arguments!\n", line_no());
            report_at(asm_severity::error, linenum, i + 1, len + 1, "more than %i arguments", max_line_args);
            return 1;
        }
        U1 *arg = line_args[++line_args_ind];
        line_arg_start[line_args_ind] = line_arg_end[line_args_ind] = i;
        S8 n = 0;
        if (line[i] == '"') {
            arg[n++] = line[i++];
            while (i < len && line[i] != '"') {
                U1 c = len - i >= 3 ? escaped(line + i) : 0;
                if (c != 0) i += 3;
                else c = line[i++];
                if (append(arg, n, c)) return 1;
            }
            // An open quote runs to the end of the line, the line end not counted.
            line_arg_end[line_args_ind] = i < len ? i + 1 : line[i - 1] == '\n' ? i - 1 : i;
            // The closing quote and a separator right after it end the argument.
            if (i < len) i++;
            if (i < len && is_separator(line[i])) i++;
        } else {
            while (i < len) {
                U1 c = line[i++];
                if (is_separator(c)) break;
                if (append(arg, n, c)) return 1;
                line_arg_end[line_args_ind] = i;
            }
        }
        arg[n] = 0;
    }
}
