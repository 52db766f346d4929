// The state of one build: how it runs, what is due and how far it got.
#ifndef KILN_BUILD_RUN_H
#define KILN_BUILD_RUN_H

#include "build-tool/file_stamp.h"
#include "build-tool/timestamp.h"
#include "w5types.h"

#include <string>
#include <vector>

struct build_settings {
    S2 force;
    int jobs;       // compiles at once
    bool deps;      // exact dependency records instead of the source times
    bool dry_run;   // print the commands, run nothing
    bool strict;    // the first failure stops the compiles and no link follows
    bool progress;  // "[k/N] " before each command
};

struct compile_job {
    std::string source;
    std::string command;
    timestamp_record stamp;  // without --deps
    std::string record;      // with --deps: the record and the compiler's dependency file
    std::string depfile;
    S8 started = 0;
};

struct build_run {
    build_settings settings;
    std::vector<compile_job> due;
    std::vector<timestamp_record> header_stamps;  // written once every compile succeeded
    stamp_cache stamps;
    bool failed;
    int step;   // commands printed so far
    int steps;  // commands of the whole build, for the progress count
};

// Prints a command as it is run: "[k/N] 'command'", or plain for a dry run.
void print_command(build_run &run, const std::string &command);

#endif
