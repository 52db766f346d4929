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

// How often text occurs in out.
int count_of(const std::string &out, const std::string &text);

#endif
