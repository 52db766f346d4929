// Compiles that run at once: up to a number of slots, each started through
// the shell. With more than one slot each command's output is gathered and
// handed back whole when it ends, so that outputs never interleave.
#ifndef KILN_JOB_POOL_H
#define KILN_JOB_POOL_H

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

struct running_job {
    pid_t pid;
    int output_fd;  // read end of the job's output, -1 when not gathered or closed
    std::size_t tag;
    std::string output;
};

struct finished_job {
    std::size_t tag;
    int status;  // termination status as the system reports it, -1 when the shell could not run
    std::string output;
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
bool start_job(job_pool &pool, const std::string &command, std::size_t tag);

// Waits until one running job ends and hands it back.
finished_job wait_for_job(job_pool &pool);

#endif
