#include "vm/break_question.h"

#include "vm/whereabouts.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Reports the blocked interrupt signals; the waiting thread keeps the signal
// blocked all the while, unlike sigwaitinfo.
int interrupt_fd = -1;

sigset_t interrupt_set()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

// Reads one whitespace-separated word from standard input; its first character, or 0.
int first_char_of_word()
{
    int c;
    do c = std::getchar();
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r');
    if (c == EOF) return 0;
    int first = c;
    while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r') c = std::getchar();
    return first;
}

} // namespace

void break_handler(int /*signal_number*/)
{
    show_whereabouts();
    std::printf("\nexe: break,  exit now (y/n)? ");
    std::fflush(stdout);
    int answer = first_char_of_word();
    if (answer == 'y' || answer == 'Y') {
        // CPUs are still running: end the process without freeing what they use.
        std::fflush(stdout);
        _exit(1);
    }
}

bool block_interrupts()
{
    sigset_t set = interrupt_set();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    interrupt_fd = signalfd(-1, &set, SFD_CLOEXEC);
    return interrupt_fd >= 0;
}

void answer_interrupts()
{
    for (;;) {
        signalfd_siginfo info;
        if (read(interrupt_fd, &info, sizeof info) == sizeof info) break_handler(static_cast<int>(info.ssi_signo));
    }
}
