/*
 * Starts shell commands with posix_spawn and waits for them. start_shell enters the child's
 * process group in the table that the stop handler signals, and wait_shell reaps the child and
 * removes the group, so a successful start needs one matching wait. run_process does both for a
 * single command.
 */
#include "build-tool/process.h"

#include "build-tool/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {
// Own process group, the default handling of the stop signals, nothing blocked.
void child_attributes(posix_spawnattr_t &attr)
{
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child's own id its group id, which is why start_shell can pass pid to
    // track_group.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    // start_shell spawns while the stop signals are blocked, and the child would inherit that mask
    // without this.
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
}
} // namespace

pid_t start_shell(const std::string &command, int output_fd)
{
    // The command writes to the same output; what was printed before comes first.
    std::fflush(stdout);
    posix_spawnattr_t attr;
    child_attributes(attr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
        posix_spawn_file_actions_adddup2(&actions, output_fd, 2);
    }
    char sh[] = "/bin/sh";
    char dash_c[] = "-c";
    char *argv[] = {sh, dash_c, const_cast<char *>(command.c_str()), nullptr};
    pid_t pid = -1;
    // A stop signal arriving between the spawn and track_group would miss the new child, so it is
    // held back until the group is in the table.
    block_stop_signals();
    int error = posix_spawn(&pid, sh, &actions, &attr, argv, environ);
    if (error == 0) track_group(pid);
    unblock_stop_signals();
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        std::fprintf(stderr, "run_shell:\n: %s\n", std::strerror(error));
        return -1;
    }
    return pid;
}

int wait_shell(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A stop signal can interrupt waitpid, as its handler is installed without SA_RESTART; the
        // loop waits again so that the child is still reaped.
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    block_stop_signals();
    untrack_group(pid);
    unblock_stop_signals();
    return status;
}

int run_process(const std::string &command)
{
    pid_t pid = start_shell(command, -1);
    if (pid < 0) return -1;
    return wait_shell(pid);
}
