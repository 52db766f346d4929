// A temporary project directory in which the real kilnmake runs.
#ifndef KILN_PROJECT_TEST_SUPPORT_H
#define KILN_PROJECT_TEST_SUPPORT_H

#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <ctime>
#include <string>
#include <vector>

struct kiln_project {
    temp_dir dir;
    std::string cwd;  // where kilnmake runs: dir itself, or a directory below it

    kiln_project();
    // Runs kilnmake with the arguments in cwd, HOME pointing at the project.
    run_result run(const std::vector<std::string> &args = {}) const;
    // Writes a file relative to cwd.
    void write(const std::string &name, const std::string &content) const;
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
    // Sets a file's modification time (relative to cwd).
    void set_mtime(const std::string &name, std::time_t seconds) const;

private:
    // A name relative to cwd as a name relative to dir.
    std::string below_dir(const std::string &name) const;
};

// kilnmake running in the background, for tests that act while it runs:
// stop it, hold its lock, release a compile.
struct background_kilnmake {
    int pid;
    int out_fd;
    int err_fd;
    std::string out;
    std::string err;
};
background_kilnmake start_kilnmake(const kiln_project &p, const std::vector<std::string> &args = {});

// Reads the output until text has appeared on standard output or error;
// false when kilnmake ended (or a minute passed) before.
bool wait_for_text(background_kilnmake &run, const std::string &text);

// Reads the rest of the output and waits for kilnmake to end.
run_result finish(background_kilnmake &run);

// A stand-in for cc, written as "cc-hold" into the project: a compile whose
// source is named in the file "hold" writes the source's name to the FIFO
// "started" and then waits until the FIFO "release" is written to. While the
// file "stubborn" exists it ignores SIGINT and SIGTERM.
void write_holding_compiler(const kiln_project &p);

// The next line written to the project's FIFO "started" (empty after a minute).
std::string next_started(const kiln_project &p);

// Lets the compile waiting on the FIFO "release" go on.
void release_compile(const kiln_project &p);

// How often text occurs in out.
int count_of(const std::string &out, const std::string &text);

#endif
