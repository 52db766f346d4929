// w5vm: scans the command line, loads the program and runs CPU 0 on a thread
// of its own until the program ends. The start-up thread meanwhile answers
// Ctrl-C; the end of CPU 0 ends the process.
#include "vm/break_question.h"
#include "vm/command_line.h"
#include "vm/config.h"
#include "vm/core.h"
#include "vm/cpu.h"
#include "vm/diagnostics.h"
#include "vm/modules.h"
#include "vm/process_exit.h"
#include "vm/show_info.h"
#include "vm/state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

int stop(int status)
{
    release_diagnostics();
    vm_release();
    return checked_output_status(status, vm_tool_name);
}

// CPU 0's thread: runs the program, then releases everything and ends the
// process with its exit status.
void *run_cpu0(void *)
{
    vm_run_cpu0();
    finish_diagnostics();
    // Other CPUs may still touch data memory, code and modules: exit without freeing.
    if (vm_other_cpus_running()) end_process_with_cpus_running(exit_status());
    std::exit(stop(exit_status()));
}

} // namespace

int main(int argc, char **argv)
{
    init_modules();
    if (argc < 2) {
        show_info();
        show_options();
        return stop(1);
    }
    // "--quiet" in the place of the program's name, where it could only fail to
    // load, changes places with the name after it.
    if (argc > 2 && std::strcmp(argv[1], "--quiet") == 0) std::swap(argv[1], argv[2]);
    int status = scan_arguments(argc, argv);
    if (status >= 0) return stop(status);
    if (vm_load(argv[1]) != 0) return stop(1);
    if (!block_interrupts()) {
        std::printf("ERROR: can't watch for the interrupt signal!\n");
        return stop(1);
    }
    // After the signals are blocked: -P under -J compiles the program here,
    // and a Ctrl-C meanwhile waits for the question.
    start_diagnostics();

    pthread_t cpu0;
    if (pthread_create(&cpu0, nullptr, run_cpu0, nullptr) != 0) {
        std::printf("ERROR: can't start main thread!\n");
        return stop(1);
    }
    answer_interrupts();
}
