#include "tests/support/run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

std::string build_path(const std::string &name)
{
    return std::string(W5_BUILD_DIR) + "/" + name;
}

std::string source_path(const std::string &name)
{
    return std::string(W5_SOURCE_DIR) + "/" + name;
}

namespace {
// With W5_TEST_NATIVE_CODE=1 in the test's environment every VM run of a
// program gets -J after the program name, so that the whole suite runs in
// native-code mode. Runs without a program (--version, --help) stay as they
// are, and so do runs for the interpreter and every run when the build has
// no backend for -J.
// With W5_TEST_WRONG_TEMPLATE=addi the build directory's w5vm is replaced by
// the test-only w5vm-wrong-addi, whose compiled addi adds one too many.
#ifdef W5VM_HAVE_JIT
constexpr bool has_native_code_backend = true;
#else
constexpr bool has_native_code_backend = false;
#endif
std::vector<std::string> vm_arguments(const std::vector<std::string> &argv, bool interpreter)
{
    const char *native = std::getenv("W5_TEST_NATIVE_CODE");
    const char *wrong = std::getenv("W5_TEST_WRONG_TEMPLATE");
    std::vector<std::string> changed = argv;
    if (wrong != nullptr && std::strcmp(wrong, "addi") == 0 && !changed.empty() && changed[0] == build_path("w5vm"))
        changed[0] = build_path("w5vm-wrong-addi");
    if (interpreter || !has_native_code_backend || native == nullptr || std::strcmp(native, "1") != 0 || argv.size() < 2 ||
        argv[1].starts_with("-"))
        return changed;
    std::string name = argv[0].substr(argv[0].find_last_of('/') + 1);
    if (name != "w5vm" && name != "w5vm-bounds") return changed;
    changed.insert(changed.begin() + 2, "-J");
    return changed;
}

void set_env_entry(const std::string &entry)
{
    auto eq = entry.find('=');
    // An entry without "=" removes the variable. Otherwise the first "=" splits it, so a value may
    // contain more of them.
    if (eq == std::string::npos) unsetenv(entry.c_str());
    else setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
}
} // namespace

run_result run_program(const std::vector<std::string> &program_argv, const run_options &options)
{
    const std::vector<std::string> argv = vm_arguments(program_argv, options.interpreter);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {"", "pipe failed", -1};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) if (fd > 2) close(fd); // a pipe may have taken a closed standard number
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        for (const auto &e : options.env) set_env_entry(e);
        std::vector<char *> args;
        for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);

    run_result result{"", "", -1};
    size_t written = 0;
    int in_fd = in[1];
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    time_t deadline = time(nullptr) + options.timeout_seconds;
    bool out_open = true, err_open = true;
    char buf[65536];
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out[0], POLLIN, 0};
        if (err_open) fds[n++] = {err[0], POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        int ready = poll(fds, n, 1000);
        if (time(nullptr) > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        if (ready <= 0) continue;
        for (int i = 0; i < n; i++) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, options.input.data() + written, options.input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if (w < 0 || written == options.input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            std::string &target = fds[i].fd == out[0] ? result.out : result.err;
            if (r > 0) target.append(buf, static_cast<size_t>(r));
            else if (fds[i].fd == out[0]) out_open = false;
            else err_open = false;
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out[0]);
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    return result;
}

bool blocks_interrupt_signal(pid_t pid)
{
    // SigBlk is a hexadecimal mask with signal n at bit n - 1, so SIGINT (2) is the bit of value
    // 2. The file describes the main thread; if the process is gone it cannot be opened and the
    // result is false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
    return false;
}
