/*
 * Sets up temporary projects and drives kilnmake in them, either to its end in one call or in the
 * background. For a background run the order is start_kilnmake, then wait_for_text as often as
 * needed, then finish, which closes the pipes and collects the process. Both readers share
 * read_some, which updates the texts and descriptors in background_kilnmake. Tests that need a
 * compile to stand still pair write_holding_compiler with next_started and release_compile, which
 * talk to the script through two FIFOs.
 */
#include "build-tool/kiln_project_test_support.h"

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

// dir is declared before cwd, so its path is ready here.
kiln_project::kiln_project() : cwd(dir.path) {}

std::string kiln_project::below_dir(const std::string &name) const
{
    // With cwd at the "proj" directory below dir, "main.c" becomes "/proj/main.c"; cwd must
    // therefore start with dir.path.
    return cwd.substr(dir.path.size()) + "/" + name;
}

run_result kiln_project::run(const std::vector<std::string> &args) const
{
    std::vector<std::string> argv{build_path("kilnmake")};
    argv.insert(argv.end(), args.begin(), args.end());
    run_options options;
    options.cwd = cwd;
    options.env = {"HOME=" + dir.path};
    return run_program(argv, options);
}

void kiln_project::write(const std::string &name, const std::string &content) const
{
    dir.write(below_dir(name), content);
}

std::string kiln_project::read(const std::string &name) const
{
    return dir.read(below_dir(name));
}

bool kiln_project::exists(const std::string &name) const
{
    struct stat st;
    return stat((cwd + "/" + name).c_str(), &st) == 0;
}

void kiln_project::set_mtime(const std::string &name, std::time_t seconds) const
{
    utimbuf times{seconds, seconds};
    utime((cwd + "/" + name).c_str(), &times);
}

int count_of(const std::string &out, const std::string &text)
{
    int n = 0;
    for (std::string::size_type pos = out.find(text); pos != std::string::npos; pos = out.find(text, pos + 1)) n++;
    return n;
}

background_kilnmake start_kilnmake(const kiln_project &p, const std::vector<std::string> &args)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {-1, -1, -1, "", ""};
    std::vector<std::string> argv{build_path("kilnmake")};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        // Codes 126 and 127 tell a failed chdir from a failed exec in the result of finish.
        if (chdir(p.cwd.c_str()) != 0) _exit(126);
        setenv("HOME", p.dir.path.c_str(), 1);
        std::vector<char *> words;
        for (const std::string &a : argv) words.push_back(const_cast<char *>(a.c_str()));
        words.push_back(nullptr);
        execv(words[0], words.data());
        _exit(127);
    }
    // Only the child may keep the write ends, or reading would never reach the end of the output.
    close(out[1]);
    close(err[1]);
    return {pid, out[0], err[0], "", ""};
}

namespace {
// Reads what is ready on either output; false once both have ended or the
// minute that guards against a hung test has passed.
bool read_some(background_kilnmake &run, std::time_t deadline)
{
    pollfd fds[2];
    int n = 0;
    if (run.out_fd >= 0) fds[n++] = {run.out_fd, POLLIN, 0};
    if (run.err_fd >= 0) fds[n++] = {run.err_fd, POLLIN, 0};
    if (n == 0 || std::time(nullptr) > deadline) return false;
    // A quiet second or an interrupted poll returns true, so the caller loops and the deadline is
    // checked again.
    if (poll(fds, n, 1000) <= 0) return true;
    for (int i = 0; i < n; i++) {
        if (fds[i].revents == 0) continue;
        char buf[4096];
        ssize_t got = read(fds[i].fd, buf, sizeof buf);
        bool is_out = fds[i].fd == run.out_fd;
        if (got > 0) {
            (is_out ? run.out : run.err).append(buf, static_cast<std::size_t>(got));
        } else {
            close(fds[i].fd);
            (is_out ? run.out_fd : run.err_fd) = -1;
        }
    }
    return true;
}
} // namespace

bool wait_for_text(background_kilnmake &run, const std::string &text)
{
    std::time_t deadline = std::time(nullptr) + 60;
    while (run.out.find(text) == std::string::npos && run.err.find(text) == std::string::npos) {
        if (!read_some(run, deadline)) return false;
    }
    return true;
}

run_result finish(background_kilnmake &run)
{
    std::time_t deadline = std::time(nullptr) + 60;
    while (read_some(run, deadline)) {
    }
    // An output is still open here only when the deadline has passed; the kill keeps waitpid from
    // waiting on a hung run.
    if (run.out_fd >= 0 || run.err_fd >= 0) kill(run.pid, SIGKILL);
    for (int fd : {run.out_fd, run.err_fd}) {
        if (fd >= 0) close(fd);
    }
    int status = 0;
    while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A run ended by a signal gives 128 plus its number: 137 for SIGKILL, which is 9.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {run.out, run.err, code};
}

void write_holding_compiler(const kiln_project &p)
{
    // The loop leaves the last argument in source, which is the source file in kilnmake's compile
    // lines. Ignored signals stay ignored across exec, so the cc that replaces a stubborn script
    // starts out ignoring them too.
    p.write("cc-hold", "#!/bin/sh\n"
                       "[ -e stubborn ] && trap '' INT TERM\n"
                       "for word; do source=$word; done\n"
                       "if [ -e hold ] && grep -qx \"$source\" hold; then\n"
                       "  echo \"$source\" > started\n"
                       "  read line < release\n"
                       "fi\n"
                       "exec cc \"$@\"\n");
    chmod((p.cwd + "/cc-hold").c_str(), 0755);
    for (const char *fifo : {"started", "release"}) mkfifo((p.cwd + "/" + fifo).c_str(), 0644);
}

std::string next_started(const kiln_project &p)
{
    // Opened without waiting for a writer, then polled, so that a compile
    // that never starts fails the test instead of hanging it.
    int fd = open((p.cwd + "/started").c_str(), O_RDONLY | O_NONBLOCK);
    std::string line;
    std::time_t deadline = std::time(nullptr) + 60;
    while (fd >= 0 && (line.empty() || line.back() != '\n') && std::time(nullptr) <= deadline) {
        pollfd f{fd, POLLIN, 0};
        if (poll(&f, 1, 1000) <= 0) continue;
        char c;
        // One byte at a time stops exactly at the newline. Reading nothing before the first byte
        // means that no text has come yet, so the wait goes on.
        ssize_t got = read(fd, &c, 1);
        if (got == 1) line += c;
        else if (!line.empty()) break;
    }
    if (fd >= 0) close(fd);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

void release_compile(const kiln_project &p)
{
    // This open blocks until the script opens its reading end, so a release cannot come too early.
    int fd = open((p.cwd + "/release").c_str(), O_WRONLY);
    if (fd < 0) return;
    ssize_t ignored = write(fd, "go\n", 3);
    (void)ignored;
    close(fd);
}
