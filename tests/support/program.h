// Assembling a program with the real w5asm and running it on the real VM.
#ifndef W5_TEST_PROGRAM_H
#define W5_TEST_PROGRAM_H

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <string>
#include <vector>

// Writes source as prog.w5asm in dir, assembles it and runs "<vm> prog <vm_args>"
// in dir with HOME pointing at dir (added to options.env). A failed assembly
// is a test failure, and the assembler's result is returned instead. Every
// program assembled here also goes through the disassembly round trip.
run_result assemble_and_run(const temp_dir &dir, const std::string &source,
                            const std::vector<std::string> &vm_args = {"-q"}, run_options options = {},
                            const std::string &vm = "w5vm");

// Disassembles name.w5obj in dir with w5dis, assembles the result and expects
// the same object file.
void expect_disassembly_round_trip(const temp_dir &dir, const std::string &name);

#endif
