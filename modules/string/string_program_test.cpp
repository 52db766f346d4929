// Programs that use the string module, assembled with w5asm and run on w5vm.
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Data shared by the programs: names, strings and constants.
const char *const program_data = R"(.data
B, 16, modname
@, 0, "w5string"
B, 16, fn_left
@, 16, "string_left"
B, 16, fn_regex
@, 32, "string_regex"
B, 24, fn_mem
@, 48, "stringmem_to_string"
B, 8, fn_get
@, 72, "get_env"
B, 8, fn_set
@, 80, "set_env"
B, 8, hello
@, 88, "hello"
B, 8, pattern
@, 96, "^h.*o$"
B, 8, csv
@, 104, "ab,cd"
B, 256, dest
@, 112, 0
B, 16, greeting
@, 368, "W5_GREETING"
B, 8, home
@, 384, "HOME"
B, 8, elsewhere
@, 392, "/tmp"
Q, 1, three
@, 400, 3
Q, 1, five
@, 408, 5
Q, 1, size
@, 416, 32
Q, 1, comma
@, 424, 44
B, 24, fn_array
@, 432, "string_string_to_array"
B, 24, fn_search
@, 456, "stringmem_search_string"
B, 8, bad
@, 480, "("
B, 8, lo
@, 488, "lo"
Q, 1, far
@, 496, 9000000000
B, 16, fn_cat
@, 504, "string_cat"
.dend
.code
load, modname, 0, 1
intr0, 0, 1, 0, 0
load, fn_left, 0, 2
intr0, 2, 0, 0, 2
loada, three, 0, 20
loada, five, 0, 21
loada, size, 0, 22
loada, comma, 0, 23
load, hello, 0, 3
load, dest, 0, 4
)";

// Keeps the directory beside the result, because a test may need its path after the run to check
// what was printed.
struct program_run {
    temp_dir dir;
    run_result result;
};

// Assembles the shared data and code followed by body, then runs it with
// HOME pointing at the temporary directory.
void run_string_program(program_run &run, const std::string &body, const std::vector<std::string> &env = {})
{
    run_options options;
    options.env = env;
    // The shared text leaves the code section open, so body continues it and ".cend" closes it.
    // Body can rely on registers 3 and 4 for the offsets of hello and dest, and on 20 to 23 for
    // the values 3, 5, 32 and 44.
    run.result = assemble_and_run(run.dir, std::string(program_data) + body + ".cend\n", {"-q"}, options);
}

TEST(StringProgram, CallsThroughTheVm)
{
    program_run run;
    // Arguments are pushed in order and an integer result is popped into register 7 for printing.
    // The field call reads "ab,cd" from 3 up to 5 with separator 44, the comma, which yields "cd"
    // and the next position 5. Register 5 still holds the name HOME when get_env follows set_env.
    ASSERT_NO_FATAL_FAILURE(run_string_program(run, R"(// left 3 of hello
stpushi, 3
stpushi, 4
stpushi, 20
intr0, 3, 0, 0, 0
intr0, 6, 4, 0, 0
intr0, 7, 0, 0, 0
// regex ^h.*o$ on hello; the function numbers are the constants 3, 5, 32, 44
load, fn_regex, 0, 2
intr0, 2, 0, 20, 2
stpushi, 3
load, pattern, 0, 5
stpushi, 5
intr0, 3, 0, 20, 0
stpopi, 7
intr0, 4, 7, 0, 0
intr0, 7, 0, 0, 0
// second field of ab,cd
load, fn_mem, 0, 2
intr0, 2, 0, 21, 2
load, csv, 0, 5
stpushi, 5
stpushi, 4
stpushi, 20
stpushi, 21
stpushi, 22
stpushi, 23
intr0, 3, 0, 21, 0
stpopi, 7
intr0, 6, 4, 0, 0
intr0, 7, 0, 0, 0
intr0, 4, 7, 0, 0
intr0, 7, 0, 0, 0
// HOME stays, another variable is read
load, fn_set, 0, 2
intr0, 2, 0, 22, 2
load, home, 0, 5
stpushi, 5
load, elsewhere, 0, 6
stpushi, 6
intr0, 3, 0, 22, 0
stpopi, 7
intr0, 4, 7, 0, 0
intr0, 7, 0, 0, 0
load, fn_get, 0, 2
intr0, 2, 0, 23, 2
stpushi, 5
stpushi, 4
intr0, 3, 0, 23, 0
intr0, 6, 4, 0, 0
intr0, 7, 0, 0, 0
load, greeting, 0, 5
stpushi, 5
stpushi, 4
intr0, 3, 0, 23, 0
intr0, 6, 4, 0, 0
intr0, 7, 0, 0, 0
intr0, 26, 0, 0, 0
intr0, 255, 0, 0, 0
)", {"W5_GREETING=hi there"}));
    EXPECT_EQ(run.result.status, 0) << run.result.out;
    // One connected text, so the order of the results is checked as well. The -1 is the refused
    // change of HOME, and the directory's path after it shows that HOME kept its value.
    std::string expected = "hel\n0\ncd\n5\n-1\n" + run.dir.path + "\nhi there\n";
    EXPECT_NE(run.result.out.find(expected), std::string::npos) << run.result.out;
}

TEST(StringProgram, MessagesAndStatus)
{
    // An empty output or error matches any text, because find returns 0 for it. In the search row
    // "lo" is found at 3 within the first 5 bytes of "hello"; the function prints its own line and
    // the program then prints the popped 3. The row with the offset 9000000000 expects its message
    // on the error stream, while the module's own messages are expected in the normal output.
    struct { const char *body; const char *output; int status; const char *error = ""; } cases[] = {
        {"stpushi, 3\nstpushi, 4\nstpushi, 0\nintr0, 3, 0, 0, 0\nintr0, 6, 3, 0, 0\n",
         "string_left: ERROR: source array overflow!\n", 1},
        {"load, fn_array, 0, 2\nintr0, 2, 0, 0, 2\n"
         "stpushi, 3\nstpushi, 4\nstpushi, 0\nstpushi, 21\nstpushi, 22\nintr0, 3, 0, 0, 0\nintr0, 6, 3, 0, 0\n",
         "string_string_to_array: ERROR: source string overflow!\n", 1},
        {"load, fn_regex, 0, 2\nintr0, 2, 0, 0, 2\nload, bad, 0, 5\n"
         "stpushi, 3\nstpushi, 5\nintr0, 3, 0, 0, 0\nstpopi, 7\nintr0, 4, 7, 0, 0\nintr0, 7, 0, 0, 0\n",
         "string_regex: ERROR can't compile regex: '('\n-1\n", 0},
        {"load, fn_search, 0, 2\nintr0, 2, 0, 0, 2\nload, lo, 0, 5\n"
         "stpushi, 3\nstpushi, 5\nstpushi, 0\nstpushi, 21\nstpushi, 0\nintr0, 3, 0, 0, 0\nstpopi, 7\nintr0, 4, 7, 0, 0\n",
         "stringmem_search_string: found string at pos: 3\n3", 0},
        {"load, fn_cat, 0, 2\nintr0, 2, 0, 0, 2\nloada, far, 0, 8\n"
         "stpushi, 8\nstpushi, 3\nintr0, 3, 0, 0, 0\nintr0, 6, 3, 0, 0\n",
         "", 1, "string_cat: ERROR: data memory access out of range: string at offset 9000000000 lies outside"},
    };
    for (const auto &c : cases) {
        program_run run;
        // The closing instruction is added to each body, so a program whose calls all succeed ends
        // with status 0.
        ASSERT_NO_FATAL_FAILURE(run_string_program(run, std::string(c.body) + "intr0, 255, 0, 0, 0\n"));
        EXPECT_EQ(run.result.status, c.status) << c.output;
        EXPECT_NE(run.result.out.find(c.output), std::string::npos) << run.result.out;
        EXPECT_NE(run.result.err.find(c.error), std::string::npos) << run.result.err;
        // A failed call ends the program before the string is printed.
        if (c.status != 0) {
            // The failing bodies print hello, from register 3, right after the call, so its
            // absence shows that the program stopped there.
            EXPECT_EQ(run.result.out.find("hello"), std::string::npos) << run.result.out;
        }
    }
}

} // namespace
