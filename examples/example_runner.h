// Assembling and running the example programs with the real tools, in a
// clean environment: only HOME (a temporary directory) and PATH are set.
#ifndef W5_EXAMPLE_RUNNER_H
#define W5_EXAMPLE_RUNNER_H

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <string>
#include <vector>

// Runs the program at path with its arguments in cwd, with HOME set to home.
run_result run_clean(const std::string &path, const std::vector<std::string> &args, const std::string &cwd,
                     const std::string &home);

// Copies every file of the directory examples/<dir> (not below it) into target.
void copy_example_dir(const std::string &dir, const std::string &target);

// Assembles <name>.w5asm in cwd with the w5asm of bin, then runs it quiet
// with the w5vm of bin. A failed assembly is returned as the result.
run_result assemble_and_run(const std::string &bin, const std::string &name, const std::string &cwd,
                            const std::string &home);

// Whole content of a file below the source tree.
std::string source_text(const std::string &name);

#endif
