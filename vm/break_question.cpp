#include "vm/break_question.h"

#include "vm/console_reader.h"
#include "vm/process_exit.h"
#include "vm/whereabouts.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Reports the blocked signals; the waiting thread keeps them blocked all the
// while, unlike sigwaitinfo.
int interrupt_fd = -1;

// The interrupt, and the signals that end the VM with what it wrote written
// out (their default action would lose every buffered byte).
sigset_t interrupt_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal_number);
    return set;
}

} // namespace

void break_handler(int /*signal_number*/)
{
    console_hold_for_question();
    show_whereabouts();
    std::printf("\nexe: break,  exit now (y/n)? ");
    std::fflush(stdout);
    int answer = console_read_answer();
    if (answer < 0) {
        // No answer can come (a script's input at its end): end as for "y", or Ctrl-C could never stop the VM.
        int reason = console_end_reason();
        std::fprintf(stderr, "exe: break: no answer (%s): exit\n", reason ? std::strerror(reason) : "end of input");
    }
    if (answer < 0 || answer == 'y' || answer == 'Y') end_process_with_cpus_running(1);
    console_release_after_question();
}

bool block_interrupts()
{
    sigset_t set = interrupt_set();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    int fd = signalfd(-1, &set, SFD_CLOEXEC);
    if (fd < 0) return false;
    // Started with a standard stream closed, the descriptor would take its
    // number, and the question would read its answer from it (and wait
    // forever): it moves above the standard streams.
    interrupt_fd = fd > 2 ? fd : fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (fd <= 2) close(fd);
    return interrupt_fd >= 0;
}

void answer_interrupts()
{
    for (;;) {
        signalfd_siginfo info;
        if (read(interrupt_fd, &info, sizeof info) != sizeof info) continue;
        int signal_number = static_cast<int>(info.ssi_signo);
        if (signal_number != SIGINT) end_process_with_cpus_running(128 + signal_number);
        break_handler(signal_number);
    }
}
