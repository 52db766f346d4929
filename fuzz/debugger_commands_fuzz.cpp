// Fuzz target: the debugger's command layer. Each line of the input is looked
// up as a command and read as an expression, a location, a condition and an
// assignment against a small program; what parses is printed, dumped from its
// data memory, tested or stored.
#include "debugger/assignment.h"
#include "debugger/command_table.h"
#include "debugger/condition.h"
#include "debugger/expression.h"
#include "debugger/location.h"
#include "debugger/value_format.h"
#include "debugger/words.h"
#include "format/opcodes.h"
#include "lib-func/data_info.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {
// addi at 16 (line 3), jsr :sub at 20 (line 5), :sub rts at 29 (line 7);
// table Q[4] at 0, name B[8] at 32, ratio F[1] at 40.
struct program {
    std::vector<U1> code = std::vector<U1>(30, 0), starts = std::vector<U1>(30, 0), data = std::vector<U1>(48, 7);
    debug_symbols symbols;
    program()
    {
        debug_info info;
        code[16] = OP_addi;
        code[20] = OP_jsr;
        S8 target = 29;
        std::memcpy(&code[21], &target, 8);
        code[29] = OP_rts;
        starts[16] = starts[20] = starts[29] = 1;
        info.source = "prog.w5asm";
        info.lines = {{16, 3}, {20, 5}, {29, 7}};
        info.labels = {{":sub", 29, 6}};
        info.variables = {{"table", QUADWORD, 4, 0, 1}, {"name", BYTE, 8, 32, 2}, {"ratio", DOUBLEFLOAT, 1, 40, 2}};
        symbols = make_debug_symbols(info);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static program p;
    // Assignments store into a copy, so that every input starts from the same data memory.
    std::vector<U1> data = p.data;
    // No stack slices: every byte of the 48 is a variable's.
    program_view view{p.code.data(), 30, p.starts.data(), data.data(), 48, 48, &p.symbols};
    cpu_state cpu{};
    cpu.regi[1] = 40;
    cpu.regi[2] = -1;
    cpu.regd[1] = 1e308;
    cpu.sp = cpu.sp_top = data.data() + 47;
    std::istringstream lines(std::string(reinterpret_cast<const char *>(bytes), size));
    std::string line, rest, text, error;
    while (std::getline(lines, line)) {
        std::string word = first_word(line, rest);
        find_command(commands, commands_ind, word);
        find_command(info_commands, info_commands_ind, word);
        location where;
        resolve_location(view, line, where, error);
        condition c;
        bool holds;
        if (parse_condition(line, &p.symbols, c, error)) evaluate_condition(c, cpu, view, holds, error);
        assignment a;
        S8 stored_at, stored_length;
        if (parse_assignment(line, &p.symbols, a, error)) perform_assignment(a, &cpu, view, stored_at, stored_length, error);
        expression e;
        if (!parse_expression(line, &p.symbols, e, error)) continue;
        format_print(e, &cpu, view, text, error);
        S8 address, length, count;
        if (!expression_address(e, &cpu, view, address, length, error)) continue;
        if (!parse_number(rest, count)) count = 16;
        for (S8 unit : {1, 2, 4, 8}) format_memory(view, address, count, unit, unit == 8, text, error);
    }
    return 0;
}
