// The command line: kilnmake [options] [makefile ...] [force]. Options are
// the words that start with '-'; the other words keep their plain meaning.
#ifndef KILN_OPTIONS_H
#define KILN_OPTIONS_H

#include "w5types.h"

#include <string>
#include <vector>

enum class kiln_action { build, clean, compdb, help, version, usage_error };

struct kiln_options {
    kiln_action action;
    std::vector<std::string> words;  // the words that are not options, program name first
    int jobs;          // commands at once
    bool jobs_given;   // -j: the first failure stops the build
    bool deps;         // exact dependencies from the compiler
    bool dry_run;      // -n: print the commands only
    bool quiet;        // -q: only commands and errors
    bool keep_going;   // -k: a failed compile stops only its own target
    bool explain;      // --explain: why each command runs
    bool any_option;   // an option was given: progress counts are shown
};

// Reads the options; a faulty one gives usage_error after a message on standard error.
kiln_options read_options(int ac, char *av[]);

// The text of --help.
const char *help_text();

#endif
