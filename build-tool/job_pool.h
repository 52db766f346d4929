// Compiles that run at once: up to a number of slots, each started through
// the shell. With more than one slot each command's output is gathered and
// handed back whole when it ends, so that outputs never interleave.
#ifndef KILN_JOB_POOL_H
#define KILN_JOB_POOL_H

#include "build-tool/output_spool.h"

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// What a job is for: a compile or a link step, with its index.
struct job_tag {
    bool link;
    std::size_t index;
};

struct running_job {
    pid_t pid;
    int output_fd;  // read end of the job's output, -1 when not gathered or closed
    job_tag tag;
    output_spool output;
};

struct finished_job {
    job_tag tag;
    int status;  // termination status as the system reports it, -1 when the shell could not run
    output_spool output;  // to be written (or released) by the caller
};

struct job_pool {
    int slots;
    std::vector<running_job> running;
};

// True when the pool gathers output rather than passing the terminal on.
bool gathers_output(const job_pool &pool);

bool has_free_slot(const job_pool &pool);

// Starts a command under the caller's tag; false (nothing running) when the
// shell cannot be started.
bool start_job(job_pool &pool, const std::string &command, job_tag tag);

// Waits until one running job ends and hands it back.
finished_job wait_for_job(job_pool &pool);

#endif
