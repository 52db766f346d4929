// The debugger tests' programs: debugger/test_programs/NAME.w5asm, assembled
// into a test's folder with their debug files.
#ifndef W5DB_TEST_PROGRAM_H
#define W5DB_TEST_PROGRAM_H

#include "tests/support/temp_dir.h"

#include <string>

// The whole content of the file at path ("" when it can't be read).
std::string read_file(const std::string &path);

// Copies test_programs/NAME.w5asm into dir and assembles it there (object and
// debug file); a failed assembly fails the test.
void assemble(const temp_dir &dir, const std::string &name);

#endif
