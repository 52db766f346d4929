// Deciding which sources to compile, and compiling them.
#ifndef KILN_COMPILE_PHASE_H
#define KILN_COMPILE_PHASE_H

#include "build-tool/build_run.h"
#include "build-tool/job_pool.h"

#include <cstddef>

// Checks every source of a target in makefile order and adds those that are
// due to run.due; with compile_each each is compiled right after its check.
// False when a check stopped the build at once.
bool check_sources(build_run &run, std::size_t target, bool compile_each);

// Prints and starts run.due[index] (a dry run only prints it).
void start_compile(build_run &run, job_pool &pool, std::size_t index);

// Reports a compile that ended and keeps or drops what it made.
void finish_compile(build_run &run, const job_pool &pool, finished_job &done);

// Undoes the checks of the compiles that never started.
void abandon_compiles(build_run &run);

// Writes the records of the headers that forced later sources of a target,
// once all of its compiles succeeded.
void commit_header_stamps(build_run &run, std::size_t target);

#endif
