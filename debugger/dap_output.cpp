#include "debugger/dap_output.h"

#include "debugger/dap_adapter.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
struct output_pipe {
    int read_fd = -1;
    const char *category;
    std::thread reader;
};

output_pipe pipes[] = {{-1, "stdout", {}}, {-1, "stderr", {}}};
// Held while bytes read from a pipe are on their way to the client, so that
// a flush sees them sent.
std::mutex output_mutex;
std::atomic<bool> ending{false};

// Sends what the pipe holds now; false at its end.
bool pass_on(dap_adapter &a, output_pipe &p)
{
    char buffer[4096];
    for (;;) {
        ssize_t n = read(p.read_fd, buffer, sizeof buffer);
        if (n > 0) {
            send_event(a, "output", {{"category", p.category}, {"output", std::string(buffer, static_cast<size_t>(n))}});
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void read_pipe(dap_adapter &a, output_pipe &p)
{
    pollfd watched{p.read_fd, POLLIN, 0};
    while (!ending.load()) {
        int ready = poll(&watched, 1, 100);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        std::lock_guard<std::mutex> lock(output_mutex);
        if (!pass_on(a, p)) return;
    }
}
} // namespace

bool capture_program_output(dap_adapter &a)
{
    for (int target = 1; target <= 2; target++) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return false;
        if (dup2(ends[1], target) < 0) return false;
        close(ends[1]);
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        output_pipe &p = pipes[target - 1];
        p.read_fd = ends[0];
        p.reader = std::thread(read_pipe, std::ref(a), std::ref(p));
    }
    // Lines reach the client as the program writes them.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return true;
}

void flush_program_output(dap_adapter &a)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::lock_guard<std::mutex> lock(output_mutex);
    for (output_pipe &p : pipes) {
        if (p.read_fd >= 0) pass_on(a, p);
    }
}

void end_output_capture(dap_adapter &a)
{
    flush_program_output(a);
    ending.store(true);
    for (output_pipe &p : pipes) {
        if (p.reader.joinable()) p.reader.join();
    }
}
