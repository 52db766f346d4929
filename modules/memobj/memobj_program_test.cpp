// Programs that use the object memory module, assembled with w5asm and run on w5vm.
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names and constants, then the binding of the functions used below: slot 0,
// function numbers 0 to 4 in registers 20 to 24; register 10 holds 1,
// register 11 holds 2, register 12 holds 3 and double register 1 holds 2.5.
const char *const program_head = R"(.data
Q, 1, one
@, 0, 1
Q, 1, seven
@, 8, 7
F, 1, half
@, 16, 2.5
B, 32, f_init
@, 24, "init_mem"
B, 32, f_alloc
@, 56, "alloc_obj_mem"
B, 32, f_save
@, 88, "save_obj_mem"
B, 32, f_load
@, 120, "load_obj_mem"
B, 32, f_loads
@, 152, "load_string_obj_mem"
B, 32, text
@, 184, "kept text"
B, 32, dest
@, 216, 0
.dend
.code
loada, one, 0, 10
addi, 10, 10, 11
addi, 11, 10, 12
loadd, half, 0, 1
addi, 20, 10, 21
addi, 21, 10, 22
addi, 22, 10, 23
addi, 23, 10, 24
load, f_init, 0, 1
intr0, 2, 0, 20, 1
load, f_alloc, 0, 1
intr0, 2, 0, 21, 1
load, f_save, 0, 1
intr0, 2, 0, 22, 1
load, f_load, 0, 1
intr0, 2, 0, 23, 1
load, f_loads, 0, 1
intr0, 2, 0, 24, 1
// two slots, an object of 3 x 1 elements in register 5
stpushi, 11
intr0, 3, 0, 20, 0
stpopi, 4
stpushi, 10
stpushi, 12
intr0, 3, 0, 21, 0
stpopi, 5
intr0, 4, 5, 0, 0
intr0, 7, 0, 0, 0
// elements 0, 1, 2 = the text, 2.5, 7 (the pair pushed last is element 0)
loada, seven, 0, 3
stpushi, 3
stpushi, 0
stpushd, 1
stpushi, 10
load, text, 0, 3
stpushi, 3
stpushi, 11
stpushi, 12
stpushi, 0
stpushi, 5
intr0, 3, 0, 22, 0
stpopi, 4
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
)";

// One run of a program: the directory it is built in, which lives as long as this object, and what
// the run produced.
struct program_run {
    temp_dir dir;
    run_result result;
};

// Puts body behind the common head and closes the code section. The result goes through a
// reference and not a return value, so the call fits in ASSERT_NO_FATAL_FAILURE; a fatal assertion
// leaves just the function it is in, and the wrapper stops the test as well.
void run_memobj_program(program_run &run, const std::string &body)
{
    run.result = assemble_and_run(run.dir, std::string(program_head) + body + ".cend\n", {"-q", "-Mw5memobj"});
}

// The first two zeros come from the head: the slot number of the object and the status of the
// save. The third is the status of the load. Three elements are asked for but two values arrive,
// as the text pushes none, and 7 from element 2 is popped before 2.5 from element 1.
TEST(memobj_program, stores_and_loads_typed_elements)
{
    program_run run;
    ASSERT_NO_FATAL_FAILURE(run_memobj_program(run, R"(// load all three: the string pushes nothing, then 2.5 and 7, then the status
stpushi, 12
stpushi, 0
stpushi, 5
intr0, 3, 0, 23, 0
stpopi, 4
stpopi, 6
stpopd, 2
intr0, 4, 4, 0, 0
intr0, 7, 0, 0, 0
intr0, 4, 6, 0, 0
intr0, 7, 0, 0, 0
intr0, 5, 2, 0, 0
intr0, 7, 0, 0, 0
// the text of element 0
stpushi, 0
stpushi, 5
load, dest, 0, 3
stpushi, 3
intr0, 3, 0, 24, 0
stpopi, 4
intr0, 6, 3, 0, 0
intr0, 7, 0, 0, 0
intr0, 255, 0, 0, 0
)"));
    EXPECT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    EXPECT_EQ(run.result.out, "module: w5memobj.so loaded\n0\n0\n0\n7\n2.5000000000\nkept text\n");
}

// Element 2 has type 0, so the call fails and the program ends with status 1 before its own exit
// instruction.
TEST(memobj_program, loading_text_from_a_number_ends_the_program)
{
    program_run run;
    ASSERT_NO_FATAL_FAILURE(run_memobj_program(run, R"(// the text of element 2, which holds 7
stpushi, 11
stpushi, 5
load, dest, 0, 3
stpushi, 3
intr0, 3, 0, 24, 0
intr0, 255, 0, 0, 0
)"));
    EXPECT_EQ(run.result.status, 1);
    // The output also has the lines printed by the head, so the message is searched for and not
    // compared whole.
    EXPECT_NE(run.result.out.find("load_string_obj_mem: ERROR: variable type: 0 is not string: 2!\n"),
              std::string::npos)
        << run.result.out;
}

} // namespace
