// The Ctrl-C question end to end: w5vm runs with its standard input and
// output on pipes, and the test signals it once it is in the state a case
// needs (watching for the signal, or blocked in a read of standard input).
#include "format/opcodes.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char *question = "\nexe: break,  exit now (y/n)? ";

// Given as input_path: w5vm starts with its standard input closed.
const std::string closed_input = "(closed)";

// A w5vm process on prog.w5obj in a temporary directory. Standard input is a
// pipe the test writes to, or the file input_path when one is given.
struct vm_process {
    temp_dir dir;
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
    std::string output;

    vm_process(const object_builder &program, const std::string &input_path = "",
               const std::vector<std::string> &extra_args = {})
    {
        dir.write("prog.w5obj", program.bytes());
        dir.write("w5vm/.keep", ""); // the file module's folder, there before the program runs
        int in_pipe[2], out_pipe[2], err_pipe[2];
        if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return;
        bool from_file = !input_path.empty() && input_path != closed_input;
        int input = from_file ? open(input_path.c_str(), O_RDONLY) : in_pipe[0];
        pid = fork();
        if (pid == 0) {
            dup2(input, 0);
            dup2(out_pipe[1], 1);
            dup2(err_pipe[1], 2);
            for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) if (fd > 2) close(fd); // a pipe may have taken a closed standard number
            if (from_file) close(input);
            if (input_path == closed_input) close(0);
            if (chdir(dir.path.c_str()) != 0) _exit(126);
            setenv("HOME", dir.path.c_str(), 1);
            std::vector<std::string> args{"w5vm", "prog", "-q"};
            args.insert(args.end(), extra_args.begin(), extra_args.end());
            std::vector<char *> argv;
            for (auto &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(build_path("w5vm").c_str(), argv.data());
            _exit(127);
        }
        if (from_file) close(input);
        close(in_pipe[0]);
        close(out_pipe[1]);
        close(err_pipe[1]);
        in = in_pipe[1];
        out = out_pipe[0];
        err = err_pipe[0];
        signal(SIGPIPE, SIG_IGN);
    }

    // Polls until condition holds; a failure after 20 s instead of a hang.
    template <typename condition> void wait_until(const char *what, condition holds)
    {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!holds()) {
            if (std::chrono::steady_clock::now() > give_up) {
                ADD_FAILURE() << "w5vm never got to: " << what;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Once the start-up thread blocks the interrupt signal it answers it.
    void wait_until_watching()
    {
        wait_until("watching for the signal", [&] { return blocks_interrupt_signal(pid); });
    }

    // Some thread of the VM waits in a read of standard input.
    void wait_until_reading()
    {
        wait_until("reading standard input", [&] {
            std::error_code ignored;
            for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
                std::ifstream syscall(task.path() / "syscall");
                std::string number, fd;
                if (syscall >> number >> fd && number == "0" && fd == "0x0") return true;
            }
            return false;
        });
    }

    void wait_for_output(const std::string &text)
    {
        char buf[4096];
        while (output.find(text) == std::string::npos) {
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) {
                ADD_FAILURE() << "output ended before " << text << ": " << output;
                return;
            }
            output.append(buf, static_cast<size_t>(n));
        }
    }

    // Reads standard output until the VM has closed it, with its input still open.
    void wait_for_end_of_output()
    {
        char buf[4096];
        ssize_t n;
        while ((n = read(out, buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
    }

    void send(const std::string &text) { ASSERT_EQ(write(in, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

    run_result finish()
    {
        close(in);
        std::string errors;
        char buf[4096];
        ssize_t n;
        while ((n = read(out, buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
        while ((n = read(err, buf, sizeof buf)) > 0) errors.append(buf, static_cast<size_t>(n));
        close(out);
        close(err);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return {output, errors, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
    }
};

object_builder endless_loop()
{
    object_builder b;
    S8 spin = b.here();
    b.op(OP_jmp, {spin});
    return b;
}

TEST(BreakQuestion, AnswerDecides)
{
    // "n": a counting loop runs on to its end and prints the count.
    object_builder counting;
    set_int(counting, 1, 0);
    set_int(counting, 2, 300000000);
    S8 loop = counting.here();
    counting.op(OP_inclsijmpi, {1, 2, loop});
    print_int(counting, 1);
    exit_with(counting, 0);
    vm_process going_on(counting);
    going_on.send("n\n");
    going_on.wait_until_watching();
    kill(going_on.pid, SIGINT);
    run_result r = going_on.finish();
    EXPECT_EQ(r.out, std::string(question) + "300000000\n");
    EXPECT_EQ(r.status, 0);

    // "Y" and the rest of its word: an endless loop ends with status 1.
    vm_process ending(endless_loop());
    ending.send("  Yes\n");
    ending.wait_until_watching();
    kill(ending.pid, SIGINT);
    r = ending.finish();
    EXPECT_EQ(r.out, question);
    EXPECT_EQ(r.err.find("exe: break: no answer"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
}

TEST(BreakQuestion, AnswerIsNotTheInputOfAPendingRead)
{
    // The program waits in a read of an integer when Ctrl-C comes; the
    // answer goes to the question, the next line to the program.
    object_builder reading;
    reading.op(OP_intr0, {9, 1, 0, 0});
    print_int(reading, 1);
    exit_with(reading, 0);
    struct { const char *input; std::string out; int status; } cases[] = {
        {"n\n42\n", std::string(question) + "42\n", 0},
        {"no 42\n", std::string(question) + "42\n", 0},
        {"y\n42\n", question, 1},
    };
    for (const auto &c : cases) {
        vm_process vm(reading);
        vm.wait_until_watching();
        vm.wait_until_reading();
        kill(vm.pid, SIGINT);
        vm.wait_for_output(question);
        vm.send(c.input);
        run_result r = vm.finish();
        EXPECT_EQ(r.out, c.out) << c.input;
        EXPECT_EQ(r.status, c.status) << c.input << r.err;
    }
}

TEST(BreakQuestion, WithoutAPossibleAnswerTheVmEndsAsForYes)
{
    // Standard input at its end (a script's input), not readable at all, or
    // not open (where the descriptor that reports the signal must not take its place).
    temp_dir folder;
    struct { const char *what; std::string input_path; std::string err; } cases[] = {
        {"end of input", "", "exe: break: no answer (end of input): exit\n"},
        {"read error", folder.path, "exe: break: no answer (Is a directory): exit\n"},
        {"closed", closed_input, "exe: break: no answer (Bad file descriptor): exit\n"},
    };
    for (const auto &c : cases) {
        vm_process vm(endless_loop(), c.input_path);
        close(vm.in);
        vm.in = -1;
        vm.wait_until_watching();
        kill(vm.pid, SIGINT);
        run_result r = vm.finish();
        EXPECT_EQ(r.out, question) << c.what;
        ASSERT_GE(r.err.size(), c.err.size()) << c.what;
        EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
    }
}

// Prints 42 (kept in the output's buffer), writes "written" to out.txt
// through the file module without closing it, then waits for input.
object_builder writes_then_waits()
{
    object_builder b;
    S8 names[] = {b.var_string("file_init_state"), b.var_string("file_open"), b.var_string("file_put_string")};
    S8 file_name = b.var_string("out.txt");
    S8 text = b.var_string("written");
    set_int(b, 20, 0); // slot 0, loaded by -Mw5file
    for (S8 f = 0; f < 3; f++) {
        set_int(b, 3, names[f]);
        set_int(b, 4, f);
        b.op(OP_intr0, {2, 20, 4, 3});
    }
    set_int(b, 1, 1);
    b.op(OP_stpushi, {1});
    set_int(b, 4, 0);
    b.op(OP_intr0, {3, 20, 4, 0}); // file_init_state with 1 handle
    b.op(OP_stpopi, {5});
    set_int(b, 1, 2);
    b.op(OP_stpushb, {1});
    set_int(b, 1, file_name);
    b.op(OP_stpushi, {1});
    set_int(b, 4, 1);
    b.op(OP_intr0, {3, 20, 4, 0}); // file_open for writing
    b.op(OP_stpopi, {6});
    b.op(OP_stpushi, {6});
    set_int(b, 1, text);
    b.op(OP_stpushi, {1});
    set_int(b, 4, 2);
    b.op(OP_intr0, {3, 20, 4, 0}); // file_put_string
    b.op(OP_stpopi, {5});
    set_int(b, 1, 42);
    print_int(b, 1);
    b.op(OP_intr0, {9, 1, 0, 0}); // waits for input once the text is written
    exit_with(b, 0);
    return b;
}

TEST(BreakQuestion, FilesAreWrittenOutWhenTheAnswerEndsTheVm)
{
    // "y" ends the VM with the file's text written.
    vm_process vm(writes_then_waits(), "", {"-Mw5file"});
    vm.wait_until_watching();
    vm.wait_until_reading();
    kill(vm.pid, SIGINT);
    vm.wait_for_output(question);
    vm.send("y\n");
    run_result r = vm.finish();
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(vm.dir.read("w5vm/out.txt"), "written");
}

TEST(TerminationSignal, OutputAndFilesAreWrittenOutAndTheStatusNamesTheSignal)
{
    for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
        vm_process vm(writes_then_waits(), "", {"-Mw5file"});
        vm.wait_until_watching();
        vm.wait_until_reading();
        kill(vm.pid, signal_number);
        vm.wait_for_end_of_output();
        run_result r = vm.finish();
        EXPECT_EQ(r.out, "module: w5file.so loaded\n42\n") << strsignal(signal_number);
        EXPECT_EQ(r.status, 128 + signal_number) << strsignal(signal_number) << r.err;
        EXPECT_EQ(vm.dir.read("w5vm/out.txt"), "written") << strsignal(signal_number);
    }
}

} // namespace
