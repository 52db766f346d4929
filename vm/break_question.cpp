#include "vm/break_question.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>

namespace {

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

void *watch_interrupts(void *)
{
    sigset_t set = interrupt_set();
    for (;;) {
        int signal_number;
        if (sigwait(&set, &signal_number) == 0) break_handler(signal_number);
    }
    return nullptr;
}

} // namespace

void break_handler(int /*signal_number*/)
{
    std::printf("\nexe: break,  exit now (y/n)? ");
    std::fflush(stdout);
    int answer = first_char_of_word();
    if (answer == 'y' || answer == 'Y') {
        // CPUs are still running: end the process without freeing what they use.
        std::fflush(stdout);
        _exit(1);
    }
}

bool start_break_watch()
{
    sigset_t set = interrupt_set();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, watch_interrupts, nullptr) != 0) return false;
    pthread_detach(watcher);
    return true;
}
