// The command layer of w5db on small hand-made programs: command look-up,
// expressions, locations, value formats and the tables.
#include "debugger/assignment.h"
#include "debugger/command_table.h"
#include "debugger/condition.h"
#include "debugger/expression.h"
#include "debugger/location.h"
#include "debugger/stop_table.h"
#include "debugger/symbols.h"
#include "debugger/value_format.h"
#include "debugger/words.h"
#include "format/data_types.h"
#include "format/opcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Code: addi 1, 2, 3 at 16 (line 10); jsr :sub at 20 (line 12); :sub rts at 29 (line 14).
// Data: table Q[4] at 0 = {10, 20, 30, -40}; hello B[6] at 32 = "hello"; ratio F[1] at 38 = 1.5.
struct fixture {
    std::vector<U1> code = std::vector<U1>(30, 0);
    std::vector<U1> starts = std::vector<U1>(30, 0);
    std::vector<U1> data = std::vector<U1>(64, 0);
    debug_symbols symbols;

    fixture()
    {
        code[16] = OP_addi, code[17] = 1, code[18] = 2, code[19] = 3;
        code[20] = OP_jsr;
        S8 target = 29;
        std::memcpy(&code[21], &target, 8);
        code[29] = OP_rts;
        starts[16] = starts[20] = starts[29] = 1;
        S8 table[4] = {10, 20, 30, -40};
        std::memcpy(&data[0], table, sizeof table);
        std::memcpy(&data[32], "hello", 6);
        F8 ratio = 1.5;
        std::memcpy(&data[38], &ratio, 8);
        debug_info info;
        info.source = "dir/prog.w5asm";
        info.lines = {{16, 10}, {20, 12}, {29, 14}};
        info.labels = {{":sub", 29, 13}};
        info.variables = {{"table", QUADWORD, 4, 0, 2}, {"hello", BYTE, 6, 32, 4}, {"ratio", DOUBLEFLOAT, 1, 38, 6}};
        symbols = make_debug_symbols(std::move(info));
    }

    program_view view(bool with_info = true) const
    {
        return {code.data(), static_cast<S8>(code.size()), starts.data(), const_cast<U1 *>(data.data()),
                static_cast<S8>(data.size()), static_cast<S8>(data.size()), with_info ? &symbols : nullptr};
    }
};

TEST(CommandTable, NamesShortFormsAndPrefixes)
{
    struct { const char *typed; const char *found; } cases[] = {
        {"b", "break"}, {"br", "break"}, {"brea", "break"}, {"tb", "tbreak"}, {"d", "delete"},
        {"r", "run"}, {"c", "continue"}, {"cont", "continue"}, {"s", "step"}, {"si", "stepi"},
        {"stepi", "stepi"}, {"n", "next"}, {"fin", "finish"}, {"u", "until"}, {"p", "print"},
        {"x", "x"}, {"disp", "display"}, {"wa", "watch"}, {"i", "info"}, {"bt", "backtrace"},
        {"where", "backtrace"}, {"l", "list"}, {"cpu", "cpu"}, {"h", "help"}, {"q", "quit"},
    };
    for (const auto &c : cases) {
        S8 i = find_command(commands, commands_ind, c.typed);
        ASSERT_GE(i, 0) << c.typed;
        EXPECT_STREQ(commands[i].name, c.found) << c.typed;
    }
    EXPECT_EQ(find_command(commands, commands_ind, "ste"), command_ambiguous);
    EXPECT_EQ(commands_starting_with(commands, commands_ind, "ste"), "step stepi");
    EXPECT_EQ(find_command(commands, commands_ind, "frobnicate"), command_unknown);
    EXPECT_EQ(find_command(commands, commands_ind, ""), command_unknown);
    EXPECT_EQ(find_command(commands, commands_ind, "breakpoint"), command_unknown);

    struct { const char *typed; const char *found; } infos[] = {
        {"b", "breakpoints"}, {"breakpoints", "breakpoints"}, {"wat", "watchpoints"},
        {"r", "registers"}, {"reg", "registers"}, {"s", "stack"}, {"cpus", "cpus"},
        {"threads", "cpus"}, {"disp", "display"},
    };
    for (const auto &c : infos) {
        S8 i = find_command(info_commands, info_commands_ind, c.typed);
        ASSERT_GE(i, 0) << c.typed;
        EXPECT_STREQ(info_commands[i].name, c.found) << c.typed;
    }
}

// Every row is found by its name and by each of its short forms, so that no
// row shadows another; each has a handler and a usage that starts with its name.
TEST(CommandTable, EveryRowIsReachable)
{
    struct { const command_row *table; S8 last; const char *prefix; } tables[] = {
        {commands, commands_ind, ""}, {info_commands, info_commands_ind, "info "}};
    for (const auto &t : tables) {
        for (S8 i = 0; i <= t.last; i++) {
            const command_row &row = t.table[i];
            EXPECT_EQ(find_command(t.table, t.last, row.name), i) << row.name;
            std::string rest = row.short_forms;
            while (!rest.empty()) {
                std::string form = first_word(rest, rest);
                EXPECT_EQ(find_command(t.table, t.last, form), i) << row.name << ": " << form;
            }
            EXPECT_NE(row.handler, nullptr) << row.name;
            EXPECT_EQ(std::string(row.usage).rfind(std::string(t.prefix) + row.name, 0), 0u) << row.name;
        }
    }
}

TEST(Words, NumbersAndWords)
{
    // The two ends of the 64-bit range are accepted and one past the top is refused. The lowest
    // value needs its own row because its magnitude does not fit a positive S8.
    struct { const char *text; bool ok; S8 value; } cases[] = {
        {"42", true, 42}, {"-7", true, -7}, {"+3", true, 3}, {"0x1f", true, 31}, {"0XFF", true, 255},
        {"9223372036854775807", true, INT64_MAX}, {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0}, {"12a", false, 0}, {"", false, 0}, {"0x", false, 0}, {"-", false, 0},
        {"1 2", false, 0},
    };
    for (const auto &c : cases) {
        S8 value = 0;
        EXPECT_EQ(parse_number(c.text, value), c.ok) << c.text;
        // The value is checked on success alone; nothing is promised about it after a failure.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    std::string rest;
    // Spaces are dropped before the word, between word and rest, and at the end.
    EXPECT_EQ(first_word("  break   12 ", rest), "break");
    EXPECT_EQ(rest, "12");
    EXPECT_EQ(first_word("", rest), "");
    EXPECT_EQ(rest, "");
}

TEST(Expression, RegistersVariablesAndNumbers)
{
    fixture f;
    struct { const char *text; U1 kind; int reg; S8 number; S8 index; } good[] = {
        {"r5", EXPR_INT_REGISTER, 5, 0, 0}, {"$r255", EXPR_INT_REGISTER, 255, 0, 0},
        {"f3", EXPR_DOUBLE_REGISTER, 3, 0, 0}, {"r5+8", EXPR_INT_REGISTER, 5, 8, 0},
        {"r5 - 0x10", EXPR_INT_REGISTER, 5, -16, 0}, {"sp+8", EXPR_STACK_POINTER, 0, 8, 0},
        {"ep", EXPR_POSITION, 0, 0, 0}, {"42", EXPR_NUMBER, 0, 42, 0}, {"-1", EXPR_NUMBER, 0, -1, 0},
        {"table", EXPR_VARIABLE, 0, 0, 0}, {"table[3]", EXPR_ELEMENT, 0, 0, 3}, {" table [ 0 ] ", EXPR_ELEMENT, 0, 0, 0},
    };
    for (const auto &c : good) {
        expression e;
        std::string error;
        ASSERT_TRUE(parse_expression(c.text, &f.symbols, e, error)) << c.text << ": " << error;
        EXPECT_EQ(e.kind, c.kind) << c.text;
        if (c.kind == EXPR_INT_REGISTER || c.kind == EXPR_DOUBLE_REGISTER) {
            EXPECT_EQ(e.reg, c.reg) << c.text;
        }
        EXPECT_EQ(e.number, c.number) << c.text;
        if (c.kind == EXPR_ELEMENT) {
            EXPECT_EQ(e.index, c.index) << c.text;
        }
    }
    struct { const char *text; const char *error; } bad[] = {
        {"r256", "no register r256 (r0 to r255, f0 to f255)"},
        {"f3+1", "an offset goes with an integer register or sp, not with f3"},
        {"r5*2", "expected + or - and a number after the register, not \"*2\""},
        {"r5+", "not a number: "},
        {"table[4]", "index 4 is past the end of table (4 elements)"},
        {"table[-1]", "not an index: -1"},
        {"table+8", "expected [INDEX] after table, not \"+8\""},
        {"nothing", "no variable or register named \"nothing\""},
        {"", "an expression is needed: a register, a variable or a number"},
        {"[3]", "not an expression: [3]"},
    };
    for (const auto &c : bad) {
        expression e;
        std::string error;
        EXPECT_FALSE(parse_expression(c.text, &f.symbols, e, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    expression e;
    std::string error;
    EXPECT_FALSE(parse_expression("table", nullptr, e, error));
    EXPECT_EQ(error, "no debug information: no variable names, only registers and addresses");
    EXPECT_TRUE(parse_expression("r1", nullptr, e, error));
}

TEST(Location, PositionsLabelsAndLines)
{
    fixture f;
    program_view view = f.view();
    struct { const char *text; S8 position; S8 line; S8 asked; } good[] = {
        {"*20", 20, 12, 12}, {"* 0x10", 16, 10, 10}, {"12", 20, 12, 12}, {"11", 20, 12, 11}, {"1", 16, 10, 1},
        {"sub", 29, 14, 14}, {":sub", 29, 14, 14}, {"prog.w5asm:14", 29, 14, 14}, {"dir/prog.w5asm:13", 29, 14, 13},
    };
    for (const auto &c : good) {
        location where;
        std::string error;
        ASSERT_TRUE(resolve_location(view, c.text, where, error)) << c.text << ": " << error;
        EXPECT_EQ(where.position, c.position) << c.text;
        EXPECT_EQ(where.line, c.line) << c.text;
        EXPECT_EQ(where.asked_line, c.asked) << c.text;
    }
    struct { const char *text; const char *error; } bad[] = {
        {"*21", "no instruction at position 21"}, {"*x", "not a code position: *x"},
        {"15", "no code at or after line 15"}, {"other.w5asm:14", "no source file named other.w5asm"},
        {"nowhere", "no label, line or position \"nowhere\""}, {"", "a location is needed: a label, a line or *POSITION"},
    };
    for (const auto &c : bad) {
        location where;
        std::string error;
        EXPECT_FALSE(resolve_location(view, c.text, where, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    location where;
    std::string error;
    EXPECT_FALSE(resolve_location(f.view(false), "12", where, error));
    EXPECT_EQ(error, "no debug information: name a code position as *POSITION");
    EXPECT_TRUE(resolve_location(f.view(false), "*29", where, error));
    EXPECT_EQ(where.line, 0);
}

TEST(Symbols, PositionsAndInstructions)
{
    fixture f;
    EXPECT_EQ(describe_position(f.view(), 29), "position 29 in :sub at dir/prog.w5asm:14");
    // Position 16 comes before the first label, so the text names no label.
    EXPECT_EQ(describe_position(f.view(), 16), "position 16 at dir/prog.w5asm:10");
    EXPECT_EQ(describe_position(f.view(false), 16), "position 16");
}

// Conditions compare whole numbers as quadwords, and as doubles when one side
// is a double; bytes read unsigned.
TEST(Conditions, ComparisonsOverRegistersVariablesElementsAndConstants)
{
    fixture f;
    f.data[33] = 0xe9;   // hello[1] as the unsigned byte 233
    cpu_state cpu{};
    cpu.regi[5] = 42;
    cpu.regi[6] = -1;
    cpu.regd[3] = 0.5;
    cpu.ep = 20;
    struct { const char *text; bool holds; } cases[] = {
        {"r5 == 42", true},        {"r5 != 42", false},      {"r5 < 43", true},         {"r5 > 42", false},
        {"r5 <= 42", true},        {"r5 >= 43", false},      {"r6 < 0", true},          {"r6 == -1", true},
        {"table[3] < r6", true},   {"table[1] == 20", true}, {"20 == table[1]", true},   {"ratio > f3", true},
        {"ratio == 1.5", true},    {"f3 < 1", true},         {"r5 > 41.5", true},       {"hello[1] == 233", true},
        {"ep == 20", true},        {"r5+8 == 50", true},     {"r5", true},              {"r7", false},
        {"f3", true},              {"table[3]<-39", true},   {"0x2a == r5", true},      {"1e1 < r5", true},
    };
    for (const auto &c : cases) {
        condition cond;
        std::string error;
        ASSERT_TRUE(parse_condition(c.text, &f.symbols, cond, error)) << c.text << ": " << error;
        bool holds = !c.holds;
        ASSERT_TRUE(evaluate_condition(cond, cpu, f.view(), holds, error)) << c.text << ": " << error;
        EXPECT_EQ(holds, c.holds) << c.text;
    }
    struct { const char *text; const char *error; } bad[] = {
        {"", "a condition is needed: OPERAND OP OPERAND with OP one of == != < > <= >="},
        {"r5 = 1", "not a comparison: \"= 1\" (== != < > <= >=)"},
        {"r5 == 1 == 1", "one comparison only: r5 == 1 == 1"},
        {"== 1", "a comparison needs a value on each side: == 1"},
        {"hello == 1", "hello has 6 elements: name one, as hello[0]"},
        {"nothing > 1", "no variable or register named \"nothing\""},
        {"r5 < 1.5.5", "no variable or register named \"1.5.5\""},
    };
    for (const auto &c : bad) {
        condition cond;
        std::string error;
        EXPECT_FALSE(parse_condition(c.text, &f.symbols, cond, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// set var stores as the machine's stores do: the low bytes of a whole number,
// a double without its fraction into whole numbers; every type and place.
TEST(Assignments, StoresIntoRegistersVariablesElementsAndMemory)
{
    fixture f;
    cpu_state cpu{};
    cpu.regi[9] = 2;
    struct { const char *text; const char *print; const char *printed; } cases[] = {
        {"r5 = -3", "r5", "r5 = -3"},                {"f2 = 2", "f2", "f2 = 2"},
        {"r6 = ratio", "r6", "r6 = 1"},             {"r7 = -2.9", "r7", "r7 = -2"},
        {"ratio = table[1]", "ratio", "ratio: F[1] at 38 = 20"},
        {"table[2] = 0x7fffffffffffffff", "table[2]", "table[2]: Q at 16 = 9223372036854775807"},
        {"hello[0] = 0x14a", "hello", "hello: B[6] at 32 = \"Jello\""},
        {"hello[1] = -1", "hello[1]", "hello[1]: B at 33 = 255"},
        {"{q}r9+22 = 5", "table[3]", "table[3]: Q at 24 = 5"},
        {"{b}0 = 1", "table[0]", "table[0]: Q at 0 = 1"},
        {"{f}38 = 0.25", "ratio", "ratio: F[1] at 38 = 0.25"},
    };
    for (const auto &c : cases) {
        assignment a;
        std::string error, text;
        S8 address, length;
        ASSERT_TRUE(parse_assignment(c.text, &f.symbols, a, error)) << c.text << ": " << error;
        ASSERT_TRUE(perform_assignment(a, &cpu, f.view(), address, length, error)) << c.text << ": " << error;
        expression e;
        ASSERT_TRUE(parse_expression(c.print, &f.symbols, e, error));
        ASSERT_TRUE(format_print(e, &cpu, f.view(), text, error)) << error;
        EXPECT_EQ(text, c.printed) << c.text;
    }
    struct { const char *text; const char *error; } bad[] = {
        {"r5", "usage: set var TARGET = VALUE"},
        {"r5 == 1", "usage: set var TARGET = VALUE"},
        {"= 1", "usage: set var TARGET = VALUE"},
        {"table = 1", "table has 4 elements: set one, as table[0]"},
        {"ep = 1", "can't set ep: the machine keeps it"},
        {"sp = 1", "can't set sp: the machine keeps it"},
        {"7 = 1", "can't set 7: write {q}7 to set data memory there"},
        {"{x}7 = 1", "expected {b}, {w}, {d}, {q} or {f} before the address, not \"{x}7\""},
        {"{q}f1 = 1", "the address after {q} is a number, a register or sp (plus an offset)"},
    };
    for (const auto &c : bad) {
        assignment a;
        std::string error;
        EXPECT_FALSE(parse_assignment(c.text, &f.symbols, a, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    struct { const char *text; const char *error; } failing[] = {
        {"r5 = 1e300", "the value does not fit a whole number"},
        {"{q}60 = 1", "address 60 is outside data memory (0 to 63)"},
        {"{b}-1 = 1", "address -1 is outside data memory (0 to 63)"},
    };
    for (const auto &c : failing) {
        assignment a;
        std::string error;
        S8 address, length;
        ASSERT_TRUE(parse_assignment(c.text, &f.symbols, a, error)) << c.text << ": " << error;
        EXPECT_FALSE(perform_assignment(a, &cpu, f.view(), address, length, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    assignment a;
    std::string error;
    S8 address, length;
    ASSERT_TRUE(parse_assignment("r5 = 1", &f.symbols, a, error));
    EXPECT_FALSE(perform_assignment(a, nullptr, f.view(), address, length, error));
    EXPECT_EQ(error, "no CPU is stopped: registers can't be read or set now");
}

// The counting rules of a crossing: a false condition passes uncounted, a hit
// counts and passes while the ignore count lasts, an untestable condition stops.
TEST(StopTable, CrossingsCountAndStop)
{
    fixture f;
    cpu_state cpu{};
    stop_entry b{};
    std::string error;
    ASSERT_TRUE(parse_condition("r5 > 1", &f.symbols, b.cond, error)) << error;
    b.has_condition = true;
    b.ignore_count = 1;
    struct { S8 r5; bool stops; S8 hits, ignore_count; } crossings[] = {
        {1, false, 0, 1}, {2, false, 1, 0}, {0, false, 1, 0}, {3, true, 2, 0}, {4, true, 3, 0},
    };
    for (const auto &c : crossings) {
        cpu.regi[5] = c.r5;
        EXPECT_EQ(crossing_stops(b, cpu, f.view(), error), c.stops) << c.r5;
        EXPECT_EQ(error, "");
        EXPECT_EQ(b.hits, c.hits) << c.r5;
        EXPECT_EQ(b.ignore_count, c.ignore_count) << c.r5;
    }
    b.condition_problem = "no variable or register named \"gone\"";
    b.ignore_count = 5;
    EXPECT_TRUE(crossing_stops(b, cpu, f.view(), error));
    EXPECT_EQ(error, b.condition_problem);
    EXPECT_EQ(b.ignore_count, 5);
}

TEST(ValueFormat, PrintedValues)
{
    fixture f;
    cpu_state cpu{};
    cpu.cpu_core = 0;
    cpu.regi[5] = 42;
    cpu.regd[3] = 0.1;
    cpu.ep = 20;
    cpu.sp = cpu.sp_top = f.data.data() + 63;
    struct { const char *text; const char *printed; } cases[] = {
        {"r5", "r5 = 42"}, {"r5+8", "r5+8 = 50"}, {"r5-50", "r5-50 = -8"}, {"f3", "f3 = 0.1"}, {"f4", "f4 = 0"},
        {"ep", "ep = 20"}, {"sp", "sp = 63"}, {"7", "7 = 7"},
        {"sp+9223372036854775807", "sp+9223372036854775807 = -9223372036854775746"}, // wraps as address sums do
        {"table", "table: Q[4] at 0 = {10, 20, 30, -40}"}, {"table[3]", "table[3]: Q at 24 = -40"},
        {"hello", "hello: B[6] at 32 = \"hello\""}, {"hello[1]", "hello[1]: B at 33 = 101"},
        {"ratio", "ratio: F[1] at 38 = 1.5"},
    };
    for (const auto &c : cases) {
        expression e;
        std::string error, text;
        ASSERT_TRUE(parse_expression(c.text, &f.symbols, e, error)) << c.text;
        ASSERT_TRUE(format_print(e, &cpu, f.view(), text, error)) << c.text << ": " << error;
        EXPECT_EQ(text, c.printed);
    }
    expression e;
    std::string error, text;
    ASSERT_TRUE(parse_expression("r5", &f.symbols, e, error));
    EXPECT_FALSE(format_print(e, nullptr, f.view(), text, error));
    EXPECT_EQ(error, "no CPU is stopped: registers can't be read now");
    ASSERT_TRUE(parse_expression("table", &f.symbols, e, error));
    EXPECT_TRUE(format_print(e, nullptr, f.view(), text, error)) << "data memory needs no CPU";

    U1 bytes[3] = {1, 0, 200};
    EXPECT_EQ(format_elements(BYTE, bytes, 3), "{1, 0, 200}");
    EXPECT_EQ(format_double(1e300), "1e+300");
    EXPECT_EQ(format_double(-2.5), "-2.5");
}

TEST(ValueFormat, MemoryStackAndRegisters)
{
    fixture f;
    std::string text, error;
    // Addresses 30 and 31 hold the two top bytes of -40, both ff, and belong to table, hence
    // <table+30>. The zero that ends hello shows as a dot.
    ASSERT_TRUE(format_memory(f.view(), 30, 8, 1, false, text, error));
    EXPECT_EQ(text, "30 <table+30>: ff ff 68 65 6c 6c 6f 00  |..hello.|\n");
    // Quadwords go four to a row, so the fifth starts a new row at 32. It joins the six bytes of
    // hello with the first two of ratio, which are zero: 0x6f6c6c6568 is 478560413032.
    ASSERT_TRUE(format_memory(f.view(), 0, 5, 8, false, text, error));
    EXPECT_EQ(text, "0 <table>: 10 20 30 -40\n32 <hello>: 478560413032\n");
    // Of 16 bytes asked for, 60 to 63 exist. The short row is padded so that the text column stays
    // in place, and no variable covers 60, so no name appears.
    ASSERT_TRUE(format_memory(f.view(), 60, 16, 1, false, text, error)) << "clipped at the end of data memory";
    EXPECT_EQ(text, "60: 00 00 00 00              |....|\n");
    EXPECT_FALSE(format_memory(f.view(), 64, 1, 1, false, text, error));
    EXPECT_EQ(error, "address 64 is outside data memory (0 to 63)");
    // A quadword at 60 would need bytes up to 67; not even one item fits, so this is an error
    // rather than a clipped dump.
    EXPECT_FALSE(format_memory(f.view(), 60, 1, 8, false, text, error));
    EXPECT_FALSE(format_memory(f.view(), -1, 1, 1, false, text, error));

    cpu_state cpu{};
    cpu.cpu_core = 1;
    cpu.sp_top = f.data.data() + 63;
    // A quadword 258 pushed most significant byte first, then one byte 7.
    U1 pushed[9] = {7, 0, 0, 0, 0, 0, 0, 1, 2};
    // The stack grows downwards: the byte pushed last is lowest, at 54, and nine bytes reach up to
    // 62, just below sp_top at 63.
    std::memcpy(f.data.data() + 54, pushed, 9);
    cpu.sp = f.data.data() + 54;
    // Rows are cut every eight bytes from sp, whatever was pushed, so the first row mixes the 7
    // with seven bytes of the 258. Read most significant byte first that is 7 * 2^56 + 1. The
    // single byte left over gets no quadword.
    EXPECT_EQ(format_stack(f.view(), cpu), "data stack of CPU 1: 9 bytes, sp = 54\n"
                                           "  54: 07 00 00 00 00 00 00 01  quadword 504403158265495553\n"
                                           "  62: 02\n");
    cpu.sp = cpu.sp_top;
    cpu.regi[7] = -3;
    cpu.regd[200] = 2.25;
    cpu.ep = 29;
    // Registers holding zero are left out, so just r7 and f200 are listed.
    EXPECT_EQ(format_registers(f.view(), cpu), "ep = position 29 in :sub at dir/prog.w5asm:14\n"
                                               "sp = 63 (0 bytes on the stack)\n"
                                               "r7 = -3\n"
                                               "f200 = 2.25\n");
}

TEST(StopTable, NumbersDeletionAndCapacity)
{
    stop_table table;
    stop_entry b{};
    b.kind = STOP_BREAK;
    b.position = 20;
    // Breakpoints and watchpoints draw their numbers from one sequence, starting at 1.
    EXPECT_EQ(add_stop(table, b), 1);
    stop_entry w{};
    w.kind = STOP_WATCH;
    EXPECT_EQ(add_stop(table, w), 2);
    EXPECT_TRUE(has_watch(table));
    EXPECT_EQ(breakpoint_at(table, 20)->number, 1);
    EXPECT_EQ(breakpoint_at(table, 21), nullptr);
    EXPECT_TRUE(delete_stop(table, 1));
    // Deleting the same number again reports false, as the entry is gone.
    EXPECT_FALSE(delete_stop(table, 1));
    EXPECT_EQ(breakpoint_at(table, 20), nullptr);
    EXPECT_EQ(find_stop(table, 2)->kind, STOP_WATCH);
    EXPECT_EQ(add_stop(table, b), 3) << "numbers are not reused";
    delete_all_stops(table);
    EXPECT_FALSE(has_watch(table));
    // delete_all_stops has freed every slot, so exactly stop_capacity entries fit. Equal
    // breakpoints are accepted as separate entries, and 0 is returned once the table is full.
    for (S8 i = 0; i < stop_capacity; i++) ASSERT_NE(add_stop(table, b), 0);
    EXPECT_EQ(add_stop(table, b), 0);

    display_table displays;
    // Displays are numbered apart from stops and begin at 1 again.
    EXPECT_EQ(add_display(displays, "r1"), 1);
    EXPECT_EQ(add_display(displays, "r2"), 2);
    EXPECT_TRUE(delete_display(displays, 1));
    // Deleting closes the gap: r2 moves to the front of the entries.
    EXPECT_EQ(displays.entries[0].text, "r2");
    EXPECT_FALSE(delete_display(displays, 7));
}

} // namespace
