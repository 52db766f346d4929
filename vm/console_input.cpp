#include "vm/console_input.h"

#include "vm/config.h"
#include "vm/console_reader.h"
#include "vm/data_string.h"
#include "vm/state.h"
#include "vm/wait_end.h"

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int line_bound = 511; // at most 510 characters and the terminating 0

// Reads one line into cpu.input_str; false, after the failure lines, when
// nothing could be read.
bool read_line(cpu_state &cpu, const char *failure)
{
    char *line = reinterpret_cast<char *>(cpu.input_str);
    line[0] = 0;
    if (console_read_line(line, line_bound)) return true;
    if (waits_ended()) return false; // the CPU ends without a word
    std::printf("%s\n", failure);
    if constexpr (prints_fault_position) std::printf("epos: %lli\n\n", static_cast<long long>(cpu.ep));
    return false;
}
} // namespace

void input_integer(cpu_state &cpu, U1 reg)
{
    if (!read_line(cpu, "input integer: can't read!")) return;
    // Base 0 reads what "%lli" reads; out-of-range numbers saturate.
    cpu.regi[reg] = std::strtoll(reinterpret_cast<const char *>(cpu.input_str), nullptr, 0);
}

void input_double(cpu_state &cpu, U1 reg)
{
    if (!read_line(cpu, "input double: can't read!")) return;
    cpu.regd[reg] = std::strtod(reinterpret_cast<const char *>(cpu.input_str), nullptr);
}

bool input_string(cpu_state &cpu, S8 limit, S8 offset)
{
    if (limit <= 0) return true;
    if (!data_range_fits(offset, limit)) {
        cpu_fatal(cpu, "FATAL ERROR: input string: destination outside data memory!");
        return false;
    }
    U1 *to = data + offset;
    for (S8 i = 0; i < limit; i++) {
        int c = console_read_char();
        if (c < 0 || c == '\n') {
            to[i] = 0;
            break;
        }
        to[i] = static_cast<U1>(c);
    }
    return true;
}
