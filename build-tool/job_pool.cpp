#include "build-tool/job_pool.h"

#include "build-tool/process.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace {
finished_job reap(job_pool &pool, std::size_t at)
{
    running_job job = std::move(pool.running[at]);
    pool.running.erase(pool.running.begin() + static_cast<std::ptrdiff_t>(at));
    return {job.tag, wait_shell(job.pid), std::move(job.output)};
}

// Reads what is ready; true when the job's output has ended.
bool drain(running_job &job)
{
    char buf[16384];
    ssize_t n = read(job.output_fd, buf, sizeof buf);
    if (n > 0) {
        spool_append(job.output, buf, static_cast<std::size_t>(n));
        return false;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    close(job.output_fd);
    job.output_fd = -1;
    return true;
}
} // namespace

bool gathers_output(const job_pool &pool)
{
    return pool.slots > 1;
}

bool has_free_slot(const job_pool &pool)
{
    return static_cast<int>(pool.running.size()) < pool.slots;
}

bool start_job(job_pool &pool, const std::string &command, job_tag tag)
{
    int ends[2] = {-1, -1};
    if (gathers_output(pool) && pipe2(ends, O_CLOEXEC) != 0) return false;
    pid_t pid = start_shell(command, ends[1]);
    if (ends[1] >= 0) close(ends[1]);
    if (pid < 0) {
        if (ends[0] >= 0) close(ends[0]);
        return false;
    }
    pool.running.push_back({pid, ends[0], tag, {}});
    return true;
}

finished_job wait_for_job(job_pool &pool)
{
    // The caller must have a job running: index 0 is read at once.
    if (!gathers_output(pool)) return reap(pool, 0);
    while (true) {
        std::vector<pollfd> fds;
        for (const running_job &job : pool.running) fds.push_back({job.output_fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;  // a stop signal: the jobs end by themselves
        for (std::size_t i = 0; i < fds.size(); i++) {
            // Returning at once matters, as the erase shifts later jobs away from their places in
            // fds.
            if (fds[i].revents != 0 && drain(pool.running[i])) return reap(pool, i);
        }
    }
}
