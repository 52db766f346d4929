/*
 * Starts programs through posix_spawnp and turns their wait status into true or false. run_child
 * waits at once, while open_child_output hands back a stream and a process id that
 * close_child_output must later take, or the child is never waited for.
 */
#include "lib-func/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Waits for the child; its wait status, or -1.
int wait_status(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handler can interrupt the wait, which is then repeated; other errors give up.
        if (errno != EINTR) return -1;
    }
    return status;
}

} // namespace

bool run_child(char *const argv[])
{
    // Text still buffered here would otherwise appear after the child's output on the shared
    // descriptor.
    std::fflush(stdout);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
    int status = wait_status(pid);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool open_child_output(char *const argv[], child_output &child)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    // A reader that stops early ends the child through the broken pipe.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // An ignored SIGPIPE would be inherited by the new program, so it is set back to the default.
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::fflush(stdout);
    int failed = posix_spawnp(&child.pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, reading the pipe would never reach end of file.
    close(pipe_ends[1]);
    child.out = failed ? nullptr : fdopen(pipe_ends[0], "rb");
    if (child.out == nullptr) {
        close(pipe_ends[0]);
        if (!failed) wait_status(child.pid);
        return false;
    }
    return true;
}

bool close_child_output(child_output &child)
{
    // Closing comes before waiting: a child blocked on a full pipe would otherwise never end, and
    // neither would the wait.
    std::fclose(child.out);
    child.out = nullptr;
    int status = wait_status(child.pid);
    if (status < 0) return false;
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGPIPE;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
