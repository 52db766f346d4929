// Running the real programs from tests.
#ifndef W5_TEST_RUN_H
#define W5_TEST_RUN_H

#include <string>
#include <sys/types.h>
#include <vector>

struct run_result {
    std::string out;   // standard output
    std::string err;   // standard error
    int status;        // exit status, or 128 + signal number
};

struct run_options {
    std::string input;                 // fed to standard input
    std::string cwd;                   // working directory, empty for the current one
    std::vector<std::string> env;      // extra NAME=value entries (override)
    int timeout_seconds = 60;          // the child is killed after this
    bool interpreter = false;          // W5_TEST_NATIVE_CODE adds no -J: the run tests the interpreter's own output
};

// Path of a program or module in the build directory, e.g. build_path("w5vm").
std::string build_path(const std::string &name);

// Path below the source tree, e.g. source_path("examples/hello.w5asm").
std::string source_path(const std::string &name);

// Runs argv[0] (a path) with the given arguments and waits for it.
run_result run_program(const std::vector<std::string> &argv, const run_options &options = {});

// True once process pid blocks the interrupt signal: w5vm's start-up thread
// then answers it with the Ctrl-C question.
bool blocks_interrupt_signal(pid_t pid);

#endif
