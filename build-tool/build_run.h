// The state of one run: how it runs, the targets of its makefiles, the
// compiles that are due and how far the build got.
#ifndef KILN_BUILD_RUN_H
#define KILN_BUILD_RUN_H

#include "build-tool/file_stamp.h"
#include "build-tool/target.h"
#include "build-tool/timestamp.h"
#include "w5types.h"

#include <cstddef>
#include <string>
#include <vector>

struct build_settings {
    S2 force;
    int jobs;         // commands at once
    bool deps;        // exact dependency records instead of the source times
    bool dry_run;     // print the commands, run nothing
    bool strict;      // a failed compile leaves its target (and those linked after it) unlinked, and
                      // unless keep_going no further command starts
    bool keep_going;  // -k: after a failure everything that does not need it is still built
    bool progress;    // "[k/N] " before each command
    bool explain;     // why each command runs, on standard error
};

struct compile_job {
    std::size_t target;
    std::string source;
    std::string command;
    timestamp_record stamp;  // without --deps
    std::string record;      // with --deps: the record and the compiler's dependency file
    std::string depfile;
    S8 started = 0;
};

enum class link_state { waiting, queued, running, done, failed, skipped };

// The steps that make one target, run one after another: the link (or the
// partial link, the archiver and ranlib), then strip when asked for.
struct link_job {
    std::vector<std::string> commands;
    bool strip = false;
    std::string record;  // with --deps
    bool planned = false;
    bool due = true;
    link_state state = link_state::waiting;
    std::size_t next = 0;  // the step to run next; commands.size() is strip
    bool step_failed = false;
    S8 started = 0;
};

struct target_run {
    const kiln_target *target;
    std::vector<std::size_t> after;   // targets of the run named under objects: linked first
    std::vector<std::size_t> before;  // the targets that name this one: linked after it
    std::size_t after_left = 0;       // targets of after whose links have not ended
    bool after_failed = false;        // one of them failed or was skipped
    int compiles_due = 0;
    int compiles_left = 0;
    bool compile_failed = false;
    std::vector<timestamp_record> header_stamps;  // written once the target's compiles succeeded
    link_job link;
};

struct build_run {
    build_settings settings;
    std::vector<target_run> targets;
    std::vector<std::size_t> link_order;  // every target after those it is linked after
    std::vector<std::size_t> ready;       // links that can run their next step, in the order they became ready
    std::size_t next_ready = 0;
    std::vector<compile_job> due;
    std::size_t next_compile = 0;  // the first due compile not started yet
    stamp_cache stamps;
    bool failed = false;
    int step = 0;   // commands printed so far
    int steps = 0;  // commands of the whole build, for the progress count
};

// Prints a command as it is run: "[k/N] 'command'", or plain for a dry run.
void print_command(build_run &run, const std::string &command);

// With --explain: "kilnmake: explain: <what>: <why>" on standard error.
void explain(const build_run &run, const std::string &what, const std::string &why);

// True while further commands may start: no stop signal, and no failure
// when failures stop the build.
bool may_start(const build_run &run);

#endif
