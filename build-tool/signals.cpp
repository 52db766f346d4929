#include "build-tool/signals.h"

#include <csignal>

namespace {
volatile sig_atomic_t stopped_by = 0;
// Groups of the running commands; the handler reads them, so they change
// only while the signals are blocked.
pid_t groups[max_running];
volatile sig_atomic_t groups_ind = -1;

// A second stop signal ends commands that did not end at the first one.
void on_stop(int sig)
{
    int pass_on = stopped_by == 0 ? sig : SIGKILL;
    if (stopped_by == 0) stopped_by = sig;
    for (int i = 0; i <= groups_ind; i++) kill(-groups[i], pass_on);
}

sigset_t stop_set()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
} // namespace

void install_stop_handlers()
{
    struct sigaction action {};
    action.sa_handler = on_stop;
    action.sa_mask = stop_set();
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int stop_signal()
{
    return stopped_by;
}

void block_stop_signals()
{
    sigset_t set = stop_set();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void unblock_stop_signals()
{
    sigset_t set = stop_set();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void track_group(pid_t group)
{
    if (groups_ind < max_running - 1) {
        groups[groups_ind + 1] = group;
        groups_ind = groups_ind + 1;
    }
}

void untrack_group(pid_t group)
{
    for (int i = 0; i <= groups_ind; i++) {
        if (groups[i] != group) continue;
        groups[i] = groups[groups_ind];
        groups_ind = groups_ind - 1;
        break;
    }
}
