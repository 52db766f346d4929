#include "vm/wait_end.h"

#include "vm/state.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
std::atomic<bool> endable{false};
std::atomic<bool> ended{false};
// Readable once the waits are ended: what the endable waits poll besides their own descriptor.
int end_fd = -1;

// How often a data lock waiter looks at the end.
constexpr long lock_look_ns = 5000000;

timespec from_ms(S8 ms)
{
    return {static_cast<std::time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
}

S8 now_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<S8>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
} // namespace

void allow_ending_waits()
{
    if (end_fd < 0) end_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    endable.store(end_fd >= 0, std::memory_order_release);
}

void end_waits()
{
    ended.store(true, std::memory_order_release);
    if (end_fd >= 0) {
        uint64_t one = 1;
        ssize_t written = write(end_fd, &one, sizeof one);
        (void)written; // a full counter is readable as well
    }
}

bool waits_ended()
{
    return ended.load(std::memory_order_acquire);
}

void reset_waits()
{
    if (end_fd >= 0) {
        uint64_t count;
        ssize_t taken = read(end_fd, &count, sizeof count);
        (void)taken; // nothing to take when the waits were not ended
    }
    ended.store(false, std::memory_order_release);
}

void sleep_ms(S8 ms)
{
    if (ms <= 0) return;
    if (!endable.load(std::memory_order_acquire)) {
        timespec left = from_ms(ms);
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
        return;
    }
    // Large counts would overflow the deadline: a sleep of more than a year ends after a year.
    S8 deadline = now_ms() + (ms < 31536000000 ? ms : 31536000000);
    for (S8 left = ms; left > 0 && !waits_ended(); left = deadline - now_ms()) {
        pollfd end{end_fd, POLLIN, 0};
        timespec wait = from_ms(left);
        ppoll(&end, 1, &wait, nullptr);
    }
}

bool wait_readable(int fd)
{
    if (!endable.load(std::memory_order_acquire)) return true;
    pollfd both[2] = {{fd, POLLIN, 0}, {end_fd, POLLIN, 0}};
    while (!waits_ended()) {
        if (poll(both, 2, -1) > 0 && (both[0].revents != 0 || both[1].revents != 0)) break;
    }
    return !waits_ended();
}

bool lock_data_mutex()
{
    if (!endable.load(std::memory_order_acquire)) return pthread_mutex_lock(&data_mutex) == 0;
    while (!waits_ended()) {
        // The real-time clock: timedlock is the form every tool knows (the
        // thread sanitizer sees no other); a clock step only moves one look.
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += lock_look_ns;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec++;
            until.tv_nsec -= 1000000000L;
        }
        if (pthread_mutex_timedlock(&data_mutex, &until) == 0) return true;
    }
    return false;
}
