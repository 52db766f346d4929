// Programs that use the file module, assembled with w5asm and run on w5vm
// with HOME pointing at a temporary directory.
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names and constants, then the binding of the functions used below: slot 0,
// function numbers 0 to 6 in registers 20 to 26, register 10 holds 1 and
// register 11 holds 2.
const char *const program_head = R"(.data
Q, 1, one
@, 0, 1
Q, 1, two
@, 8, 2
Q, 1, value
@, 16, 74565
Q, 1, size
@, 24, 10
B, 32, f_init
@, 32, "file_init_state"
B, 32, f_open
@, 64, "file_open"
B, 32, f_put16
@, 96, "file_put_int16"
B, 32, f_puts
@, 128, "file_put_string"
B, 32, f_close
@, 160, "file_close"
B, 32, f_get16
@, 192, "file_get_int16"
B, 32, f_gets
@, 224, "file_get_string"
B, 32, text
@, 256, "hello"
B, 32, buf
@, 288, 0
B, 32, name
@, 320, "NAME"
.dend
.code
loada, one, 0, 10
loada, two, 0, 11
addi, 20, 10, 21
addi, 21, 10, 22
addi, 22, 10, 23
addi, 23, 10, 24
addi, 24, 10, 25
addi, 25, 10, 26
load, f_init, 0, 1
intr0, 2, 0, 20, 1
load, f_open, 0, 1
intr0, 2, 0, 21, 1
load, f_put16, 0, 1
intr0, 2, 0, 22, 1
load, f_puts, 0, 1
intr0, 2, 0, 23, 1
load, f_close, 0, 1
intr0, 2, 0, 24, 1
load, f_get16, 0, 1
intr0, 2, 0, 25, 1
load, f_gets, 0, 1
intr0, 2, 0, 26, 1
// a table of two handles
stpushi, 11
intr0, 3, 0, 20, 0
stpopi, 4
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
)";

// The home directory lives as long as this object, so a test can still look at the files after the
// program has ended.
struct program_run {
    temp_dir home;
    run_result result;
};

// Assembles the head, with name as the file name, followed by body and runs it.
void run_file_program(program_run &run, const std::string &name, const std::string &body)
{
    std::string source = std::string(program_head) + body + ".cend\n";
    // The head comes first in the source and holds NAME once, so the search meets the file name's
    // string and nothing in the body.
    source.replace(source.find("NAME"), 4, name);
    // The module opens directories but does not create them, so sub has to exist before the
    // program opens sub/out.bin.
    run.home.write("w5vm/sub/.keep", "");
    run.result = assemble_and_run(run.home, source, {"-q", "-Mw5file"});
}

TEST(file_program, writes_and_reads_back_a_sandboxed_file)
{
    program_run run;
    // Register 11 gives the first open mode 2, which creates the file; register 10 gives the
    // second open mode 1, for reading. The mode byte is pushed before the name offset because
    // file_open pops the offset first.
    ASSERT_NO_FATAL_FAILURE(run_file_program(run, "sub/out.bin", R"(// write 0x12345 as 16 bits and the text hello
stpushb, 11
load, name, 0, 1
stpushi, 1
intr0, 3, 0, 21, 0
stpopi, 5
intr0, 4, 5, 0, 0
intr0, 7, 0, 0, 0
stpushi, 5
loada, value, 0, 3
stpushi, 3
intr0, 3, 0, 22, 0
stpopi, 4
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
stpushi, 5
load, text, 0, 1
stpushi, 1
intr0, 3, 0, 23, 0
stpopi, 4
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
stpushi, 5
intr0, 3, 0, 24, 0
// read them back: the word, one line, then the end of the file
stpushb, 10
load, name, 0, 1
stpushi, 1
intr0, 3, 0, 21, 0
stpopi, 5
stpushi, 5
intr0, 3, 0, 25, 0
stpopi, 4
stpopi, 6
intr0, 4, 6, 0, 0
intr0, 7, 0, 0, 0
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
loada, size, 0, 3
load, buf, 0, 1
stpushi, 5
stpushi, 1
stpushi, 3
intr0, 3, 0, 26, 0
stpopi, 4
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
intr0, 6, 1, 0, 0
intr0, 7, 0, 0, 0
stpushi, 5
stpushi, 1
stpushi, 3
intr0, 3, 0, 26, 0
stpopi, 4
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
intr0, 255, 0, 0, 0
)"));
    EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    // The zeros before 9029 are the table's status, the first handle and the codes of the two
    // writes. 74565 is 0x12345, of which 16 bits keep 0x2345, or 9029. Its code 0 follows, then
    // the line's code and text, and -3 at the end of the file. The second handle is not printed.
    EXPECT_EQ(run.result.out, "module: w5file.so loaded\n0\n0\n0\n0\n9029\n0\n0\nhello\n-3\n");
    // The word lies low byte first and the text has no terminator, seven bytes in all.
    EXPECT_EQ(run.home.read("w5vm/sub/out.bin"), "\x45\x23hello");
}

TEST(file_program, names_that_climb_out_end_the_program)
{
    // The second name stays inside the sandbox, but two consecutive dots are refused wherever they
    // stand.
    for (const std::string name : {"../escape", "a..b"}) {
        program_run run;
        ASSERT_NO_FATAL_FAILURE(run_file_program(run, name, R"(// open the name for writing
stpushb, 11
load, name, 0, 1
stpushi, 1
intr0, 3, 0, 21, 0
intr0, 255, 0, 0, 0
)"));
        EXPECT_EQ(run.result.status, 1) << name;
        EXPECT_NE(run.result.out.find("ERROR: get_sandbox_filename: file name: '" + run.home.path + "/w5vm/" + name +
                                      "' illegal!\nERROR: file_open: illegal filename: " + name + "\n"),
                  std::string::npos)
            << run.result.out;
        // From w5vm the first name would lead to the home directory itself, so that is where a
        // stray file would show.
        EXPECT_FALSE(run.home.exists("escape"));
        EXPECT_FALSE(run.home.exists("w5vm/a..b"));
    }
}

TEST(file_program, closing_a_handle_that_is_not_open_ends_the_program)
{
    program_run run;
    // Handle 1 lies inside the table of two but was not opened, so the state check refuses it and
    // not the range check.
    ASSERT_NO_FATAL_FAILURE(run_file_program(run, "unused", R"(// close handle 1
stpushi, 10
intr0, 3, 0, 24, 0
intr0, 255, 0, 0, 0
)"));
    EXPECT_EQ(run.result.status, 1);
    EXPECT_NE(run.result.out.find("ERROR: file_close: handle not open!\n"), std::string::npos) << run.result.out;
}

} // namespace
