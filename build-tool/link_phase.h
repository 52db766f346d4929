// Linking the targets of a run: their order, whether each is due, and the
// steps that make it.
#ifndef KILN_LINK_PHASE_H
#define KILN_LINK_PHASE_H

#include "build-tool/build_run.h"
#include "build-tool/job_pool.h"

#include <cstddef>

constexpr std::size_t no_link = static_cast<std::size_t>(-1);

// Finds for every target the targets of the run it names under objects and
// fills run.link_order: those first, otherwise the order given. False after
// a message when two makefiles build the same file or compile the same
// source, or targets name each other in a circle.
bool order_targets(build_run &run);

// Plans the link of a target: its commands, and with --deps whether it is
// due (its objects compiled, a target it is linked after is made again, or
// its record is not current). False when the record is a link.
bool plan_link(build_run &run, std::size_t target);

// Called when one of a target's compiles ended: the link may now be ready.
void compile_ended(build_run &run, std::size_t target);

// The next target whose link can run a step now, or no_link.
std::size_t ready_link(build_run &run);

// Starts the next step of the target's link (a dry run prints them all).
void start_link_step(build_run &run, job_pool &pool, std::size_t target);

// Reports a step that ended; after the last one the link record is written.
void finish_link_step(build_run &run, const job_pool &pool, finished_job &done);

// The commands of the links that are due, for the progress count.
int due_link_commands(const build_run &run);

#endif
