// Small programs for the VM's end-to-end tests: instruction helpers on
// object_builder and a run of the real w5vm on the written object file.
#ifndef W5_TEST_VM_PROGRAM_H
#define W5_TEST_VM_PROGRAM_H

#include "tests/support/object_builder.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"
#include "w5types.h"

#include <string>
#include <vector>

// regi[reg] = value (through load with offset 0).
void set_int(object_builder &b, U1 reg, S8 value);
// Prints regi[reg] and a newline.
void print_int(object_builder &b, U1 reg);
// Prints regd[reg] with "%.10lf" and a newline.
void print_double(object_builder &b, U1 reg);
// Ends the program with the given return code (uses register 255).
void exit_with(object_builder &b, S8 code);
// A program that prints value and a newline and ends with 0.
object_builder printing_program(S8 value);

// Writes bytes as prog.w5obj into a temporary directory (also HOME) and runs
// w5vm there as "w5vm prog" followed by the arguments.
run_result run_vm_bytes(const std::vector<U1> &bytes, const std::vector<std::string> &args = {"-q"},
                        const run_options &options = {});
run_result run_vm(const object_builder &program, const std::vector<std::string> &args = {"-q"},
                  const run_options &options = {});
// The same on the VM program named vm in the build directory (e.g. "w5vm-bounds").
run_result run_vm_named(const std::string &vm, const std::vector<U1> &bytes, const std::vector<std::string> &args = {"-q"},
                        const run_options &options = {});

// Packs dir/name into dir/name.bz2 with the bzip2 program and removes dir/name.
void pack_file(const temp_dir &dir, const std::string &name);

// The fatal end of a CPU as printed: the message line and the "epos" line.
std::string fatal_lines(const std::string &message, S8 epos);

#endif
