// Programs that use the math modules, assembled with w5asm and run on w5vm.
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A variable of the program: type letter, size in bytes, name and value.
struct variable {
    char type;
    // For types other than B this must be a multiple of 8, because the declaration counts 8-byte
    // elements.
    int size;
    // The value is pasted into the source as it stands, so a string has to bring its own quotes.
    std::string name, value;
};

// A program that binds functions[i] of slot 0 to function number i, held in
// integer register 100 + i, and then runs body. Register 99 holds 1.
std::string program(const std::vector<std::string> &functions, const std::vector<variable> &variables,
                    const std::string &body)
{
    // Two streams, because each function adds a string to the data section and instructions to the
    // code section; they are joined at the end.
    std::ostringstream data, code;
    data << ".data\nQ, 1, one\n@, 0, 1\n";
    // The variable one takes the first 8 bytes.
    int offset = 8;
    // Declares a variable and writes its value at the next free offset. {'B', 16, "text", "0"}
    // gives a count of 16, {'F', 8, "two", "2.0"} a count of 1. Offsets are right only while each
    // declaration goes through here in order.
    auto add = [&](char type, int size, const std::string &name, const std::string &value) {
        data << type << ", " << (type == 'B' ? size : size / 8) << ", " << name << "\n@, " << offset << ", "
             << value << "\n";
        offset += size;
    };
    for (const auto &v : variables) add(v.type, v.size, v.name, v.value);
    code << ".code\nloada, one, 0, 99\n";
    for (size_t i = 0; i < functions.size(); i++) {
        std::string name = "f";
        name += std::to_string(i);
        std::string quoted = "\"";
        quoted += functions[i];
        quoted += '"';
        // The name and its terminator must fit in 32 bytes. Variables passed in must not be called
        // f0, f1 and so on.
        add('B', 32, name, quoted);
        // The addi sets the next register to this one plus 1, so the numbers count up from
        // register 100, which is never loaded and has to start at 0.
        code << "load, " << name << ", 0, 1\nintr0, 2, 0, " << 100 + i << ", 1\naddi, " << 100 + i << ", 99, "
             << 101 + i << "\n";
    }
    return data.str() + ".dend\n" + code.str() + body + "intr0, 255, 0, 0, 0\n.cend\n";
}

// Assembles and runs the program with module loaded by "-M"; the output
// is returned without the loader's line.
run_result run_with_module(const std::string &module, const std::string &source)
{
    temp_dir dir;
    run_result result = assemble_and_run(dir, source, {"-q", "-M" + module});
    std::string loaded = "module: " + module + ".so loaded\n";
    // Matches only at the very start. If the module did not load, the output stays whole and the
    // comparison shows why.
    if (result.out.rfind(loaded, 0) == 0) result.out.erase(0, loaded.size());
    return result;
}

TEST(math_program, calls_math_functions_with_arguments_in_push_order)
{
    const std::vector<variable> variables = {
        {'F', 8, "two", "2.0"},        {'F', 8, "ten", "10.0"},  {'F', 8, "minus_one", "-1.0"},
        {'F', 8, "eight", "8.0"},      {'F', 8, "pi_ish", "3.14159"}, {'Q', 8, "digits", "2"},
        {'Q', 8, "size", "16"},        {'Q', 8, "seed", "5489"}, {'B', 16, "number", "\"  -42abc\""},
        {'B', 16, "text", "0"},
    };
    // Registers 100 to 106 follow the order of the function list below. Results are popped in
    // reverse: frexpdouble leaves the exponent on top, so integer register 4 is filled before
    // double register 3. The atan2 call takes y from double register 0, which nothing loads; the
    // expected pi relies on it being 0.
    std::string body = R"(loadd, two, 0, 1
loadd, ten, 0, 2
stpushd, 1
stpushd, 2
intr0, 3, 0, 100, 0
stpopd, 3
intr0, 5, 3, 0, 0
intr0, 7, 0, 0, 0
loadd, minus_one, 0, 1
stpushd, 1
stpushd, 0
intr0, 3, 0, 101, 0
stpopd, 3
intr0, 5, 3, 0, 0
intr0, 7, 0, 0, 0
loadd, eight, 0, 1
stpushd, 1
intr0, 3, 0, 102, 0
stpopi, 4
stpopd, 3
intr0, 5, 3, 0, 0
intr0, 7, 0, 0, 0
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
loadd, pi_ish, 0, 1
stpushd, 1
loada, digits, 0, 5
stpushi, 5
load, text, 0, 6
stpushi, 6
loada, size, 0, 5
stpushi, 5
intr0, 3, 0, 103, 0
intr0, 6, 6, 0, 0
intr0, 7, 0, 0, 0
load, number, 0, 5
stpushi, 5
intr0, 3, 0, 104, 0
stpopi, 4
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
loada, seed, 0, 5
stpushi, 5
intr0, 3, 0, 105, 0
intr0, 3, 0, 106, 0
stpopi, 4
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
intr0, 26, 0, 0, 0
)";
    run_result r = run_with_module(
        "w5math", program({"powdouble", "atan2double", "frexpdouble", "double_rounded_string", "string_to_int",
                           "rand_init", "rand_int"},
                          variables, body));
    // The last number is the first generator output for seed 5489, 14514284786278117030, printed
    // as a signed 64-bit integer.
    EXPECT_EQ(r.out, "1024.0000000000\n3.1415926536\n0.5000000000\n4\n3.14\n-42\n-3932459287431434586\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(math_program, failing_module_functions_end_the_program_with_status_1)
{
    // The calls without any push fail on their first pop. The rounding case pushes value, digits,
    // destination and size; 11 digits are refused before the destination is looked at.
    const struct {
        const char *module, *function, *body, *line;
    } cases[] = {
        {"w5math", "sindouble", "intr0, 3, 0, 100, 0\n", "sindouble: ERROR: stack corrupt!\n"},
        {"w5math", "double_rounded_string",
         "loadd, x, 0, 1\nstpushd, 1\nloada, eleven, 0, 5\nstpushi, 5\nstpushi, 0\nstpushi, 5\n"
         "intr0, 3, 0, 100, 0\n",
         "double_rounded_string: ERROR: number of digits out of range!\n"},
        {"w5mathfp", "subdouble", "intr0, 3, 0, 100, 0\n", "subouble: ERROR: stack corrupt!\n"},
    };
    for (const auto &c : cases) {
        const std::vector<variable> variables = {{'F', 8, "x", "3.14159"}, {'Q', 8, "eleven", "11"}};
        run_result r = run_with_module(c.module, program({c.function}, variables,
                                                         std::string(c.body) + "intr0, 4, 99, 0, 0\n"));
        // The program stops at the failed call: the 1 after it is never printed.
        EXPECT_EQ(r.out, c.line) << c.function;
        EXPECT_EQ(r.status, 1) << c.function;
    }
}

TEST(math_program, fixed_point_module_computes_on_fixed_point_numbers)
{
    const std::vector<variable> variables = {{'F', 8, "two", "2.0"}, {'F', 8, "ten", "10.0"}};
    // The two conversions leave 131072 and 655360 on the stack in push order, ready for powdouble.
    // Its result is printed raw, 1024 * 65536 = 67108864, and then pushed again to be converted
    // back.
    std::string body = R"(loadd, two, 0, 1
stpushd, 1
intr0, 3, 0, 100, 0
loadd, ten, 0, 1
stpushd, 1
intr0, 3, 0, 100, 0
intr0, 3, 0, 101, 0
stpopi, 4
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
stpushi, 4
intr0, 3, 0, 102, 0
stpopd, 3
intr0, 5, 3, 0, 0
intr0, 7, 0, 0, 0
)";
    run_result r = run_with_module("w5mathfp", program({"double2fp", "powdouble", "fp2double"}, variables, body));
    EXPECT_EQ(r.out, "67108864\n1024.0000000000\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(math_program, fixed_point_module_lacks_the_double_only_functions)
{
    for (const char *name : {"tandouble", "frexpdouble", "ldexpdouble", "modfdouble", "double_rounded_string"}) {
        // The body would print 1 if the name could be bound after all.
        run_result r = run_with_module("w5mathfp", program({name}, {}, "intr0, 4, 99, 0, 0\n"));
        // Only the name is looked for, so the wording of the loader's message may change.
        EXPECT_NE(r.out.find(name), std::string::npos) << r.out;
        // The failed bind ends the program: nothing is printed after it.
        EXPECT_TRUE(r.out.ends_with("EXIT!\n")) << r.out;
        EXPECT_EQ(r.status, 1) << name;
    }
}

} // namespace
