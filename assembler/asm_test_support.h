// Running w5asm on sources written into a temporary directory.
#ifndef W5ASM_TEST_SUPPORT_H
#define W5ASM_TEST_SUPPORT_H

#include "w5types.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <string>
#include <vector>

// Runs w5asm in dir with the given arguments.
run_result run_w5asm(const temp_dir &dir, const std::vector<std::string> &args, const std::vector<std::string> &env = {});

// Writes name.w5asm into dir and assembles it; extra arguments follow the name.
run_result assemble(const temp_dir &dir, const std::string &name, const std::string &source,
                    const std::vector<std::string> &extra = {});

// Runs a shell command in dir (for pipes and resource limits around w5asm).
run_result run_shell(const temp_dir &dir, const std::string &command);

// The bytes of a file in dir.
std::vector<U1> file_bytes(const temp_dir &dir, const std::string &name);

#endif
