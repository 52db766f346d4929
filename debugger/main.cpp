// w5db: runs a w5 program on the VM under control and answers commands
// from the terminal (with line editing) or from scripts.
#include "debugger/commands.h"
#include "debugger/control.h"
#include "debugger/debug_adapter.h"
#include "debugger/line_input.h"
#include "debugger/session.h"
#include "lib-func/option_list.h"
#include "vm/config.h"
#include "vm/modules.h"

#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
const char *const prompt = "(w5db) ";

void show_usage()
{
    std::printf("usage: w5db [--bounds] [-x FILE] PROGRAM [VM options]\n"
                "       w5db [--bounds] --dap\n"
                "Runs PROGRAM (PROGRAM.w5obj) under control of the debugger. The VM options are those of\n"
                "w5vm (-C, -S, -q, --quiet, -M, -args ...); --bounds debugs on the bounds-checking VM\n"
                "(w5db-bounds); --quiet leaves the program's output free of the VM's messages.\n"
                "Commands come from each -x FILE, then from the terminal or from standard input; \"help\"\n"
                "lists them. With --dap, w5db is a debug adapter on standard input and output: the\n"
                "client's launch request names the program.\n");
}

// The debugger's own options, before the program's name; --help lists them
// on standard error.
const option_help options[] = {
    {"--bounds", "--bounds", "debug on the bounds-checking VM (w5db-bounds)"},
    {"--quiet", "--quiet", "the program's output without the VM's messages"},
    {"-x", "-x FILE", "run the commands in FILE first (again for more files)"},
    {"--dap", "--dap", "be a debug adapter on standard input and output"},
    {"-h", "-h, --help", "this text"},
    {"--help", nullptr, nullptr},
    {"--version", "--version", "the version"},
};

// Runs w5db-bounds, which lies beside this program, with the same arguments but --bounds.
int run_bounds_build(int argc, char **argv)
{
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "w5db: can't find w5db-bounds\n");
        return 1;
    }
    std::string path(self, static_cast<size_t>(length));
    path = path.substr(0, path.rfind('/') + 1) + "w5db-bounds";
    std::vector<char *> args = {path.data()};
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--bounds") != 0) args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    execv(path.c_str(), args.data());
    std::fprintf(stderr, "w5db: can't run %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
}

// Ctrl-C while the program runs stops every CPU. The signal is blocked on
// every thread and taken here.
void *answer_interrupts(void *)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    for (;;) {
        int signal_number;
        if (sigwait(&set, &signal_number) == 0) control_interrupt();
    }
    return nullptr;
}

bool watch_interrupts()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, answer_interrupts, nullptr) != 0) return false;
    return pthread_detach(thread) == 0;
}

// Runs the commands of input until it ends or a command quits.
void command_loop(session &s, command_input input)
{
    std::string line, last;
    while (!s.quit && read_command(input, prompt, line)) {
        // On a terminal an empty line repeats the command before it, as users expect of step and next.
        if (input.interactive && line.empty()) line = last;
        else last = line;
        execute_command(s, line);
    }
}
} // namespace

int main(int argc, char **argv)
{
    session s;
    std::vector<std::string> scripts;
    s.vm_argv.push_back(argv[0]);
    bool program_args = false;
    int dap_args = 0;   // the index after --dap: what follows belongs to the adapter
    bool quiet = false;
    for (int i = 1; i < argc && dap_args == 0; i++) {
        std::string arg = argv[i];
        if (!program_args && arg == "-x") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "w5db: -x needs a file name\n");
                return 1;
            }
            scripts.push_back(argv[++i]);
        } else if (s.program.empty() && arg == "--bounds") {
            if (!bounds_build) return run_bounds_build(argc, argv);
        } else if (s.program.empty() && (arg == "--help" || arg == "-h")) {
            show_usage();
            print_option_list(stderr, options);
            std::fprintf(stderr, "after PROGRAM: the options of w5vm (w5vm --help lists them)\n");
            return 0;
        } else if (s.program.empty() && arg == "--dap") {
            dap_args = i + 1;
        } else if (s.program.empty() && arg == "--version") {
            std::printf("%s %s\n", bounds_build ? "w5db-bounds" : "w5db", W5VM_VERSION);
            return 0;
        } else if (s.program.empty() && arg == "--quiet") {
            quiet = true;
        } else if (s.program.empty()) {
            // The VM's scan of its arguments warns when the name looks like an unknown option.
            s.program = arg;
            s.vm_argv.push_back(argv[i]);
        } else {
            program_args = program_args || arg == "-args";
            s.vm_argv.push_back(argv[i]);
        }
    }
    if (dap_args != 0) {
        for (int i = dap_args; i < argc; i++) {
            if (std::strcmp(argv[i], "--bounds") == 0 && !bounds_build) return run_bounds_build(argc, argv);
        }
        if (!watch_interrupts()) {
            std::fprintf(stderr, "w5db: can't watch for the interrupt signal\n");
            return 1;
        }
        init_modules();
        _exit(run_debug_adapter(argc - dap_args, argv + dap_args));
    }
    if (s.program.empty()) {
        show_usage();
        return 1;
    }
    // The VM takes --quiet wherever it stands before -args.
    static char quiet_option[] = "--quiet";
    if (quiet) s.vm_argv.insert(s.vm_argv.begin() + 2, quiet_option);
    s.vm_argv.push_back(nullptr);

    // The commands keep the debugger's standard input; the program gets its own on each run.
    int command_fd = dup(0);
    FILE *commands = command_fd >= 0 ? fdopen(command_fd, "r") : nullptr;
    if (commands == nullptr) {
        std::fprintf(stderr, "w5db: can't read commands from standard input\n");
        return 1;
    }
    s.commands_from_terminal = isatty(command_fd) != 0;
    if (!watch_interrupts()) {
        std::fprintf(stderr, "w5db: can't watch for the interrupt signal\n");
        return 1;
    }
    init_modules();
    if (!load_program(s)) return 1;

    for (const std::string &script : scripts) {
        FILE *file = std::fopen(script.c_str(), "r");
        if (file == nullptr) {
            std::fprintf(stderr, "w5db: can't open %s: %s\n", script.c_str(), std::strerror(errno));
            return 1;
        }
        command_loop(s, {file, false});
        std::fclose(file);
    }
    if (s.commands_from_terminal) start_line_editing(commands, stdout);
    command_loop(s, {commands, s.commands_from_terminal});
    if (s.commands_from_terminal) save_history();
    return end_session(s);
}
