// w5vm: scans the command line, loads the program and runs CPU 0 on a thread
// of its own until the program ends. The start-up thread meanwhile answers
// Ctrl-C; the end of CPU 0 ends the process.
#include "vm/break_question.h"
#include "vm/command_line.h"
#include "vm/config.h"
#include "vm/cpu.h"
#include "vm/load_object.h"
#include "vm/memory_bounds.h"
#include "vm/modules.h"
#include "vm/show_info.h"
#include "vm/state.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Releases modules, memories and CPU records; safe at any stage of start-up.
void cleanup()
{
    free_modules();
    std::free(data);
    data = nullptr;
    std::free(code_starts);
    code_starts = nullptr;
    std::free(code);
    code = nullptr;
    std::free(threaddata);
    threaddata = nullptr;
}

int stop(int status)
{
    cleanup();
    return status;
}

void prepare_cpu0()
{
    U1 *top = data + data_mem_size - (max_cpu - 1) * stack_size - 1;
    threaddata[0].sp = threaddata[0].sp_top = top;
    threaddata[0].sp_thread = threaddata[0].sp_top_thread = top;
    threaddata[0].sp_bottom = threaddata[0].sp_bottom_thread = top - stack_size + 1;
    threaddata[0].ep_startpos = 16;
    for (S8 i = 1; i < max_cpu; i++) threaddata[i].status = 0;
    threaddata[0].status = 1;
}

bool other_cpus_running()
{
    // A lock held by a CPU's program means that CPU still runs; waiting for it could hang the exit.
    if (pthread_mutex_trylock(&data_mutex) != 0) return true;
    bool running = false;
    for (S8 i = 1; i < max_cpu; i++) running = running || threaddata[i].status != 0;
    pthread_mutex_unlock(&data_mutex);
    return running;
}

// CPU 0's thread: runs the program, then releases everything and ends the
// process with retcode.
void *run_cpu0(void *cpu_core)
{
    run(cpu_core);
    if (other_cpus_running()) {
        // They may still touch data memory, code and modules: exit without freeing.
        std::fflush(stdout);
        _exit(static_cast<int>(retcode));
    }
    std::exit(stop(static_cast<int>(retcode)));
}

} // namespace

int main(int argc, char **argv)
{
    init_modules();
    if (argc < 2) {
        show_info();
        return stop(1);
    }
    int status = scan_arguments(argc, argv);
    if (status >= 0) return stop(status);

    threaddata = static_cast<struct threaddata *>(std::calloc(static_cast<size_t>(max_cpu), sizeof(struct threaddata)));
    if (threaddata == nullptr) {
        std::printf("ERROR: can't allocate threaddata!\n");
        return stop(1);
    }
    if (!silent_run) show_banner();
    if (load_object(argv[1]) != 0) return stop(1);
    if constexpr (bounds_build) index_variables();

    if (!block_interrupts()) {
        std::printf("ERROR: can't watch for the interrupt signal!\n");
        return stop(1);
    }
    prepare_cpu0();
    pthread_t cpu0;
    if (pthread_create(&cpu0, nullptr, run_cpu0, cpu_start_arg(0)) != 0) {
        std::printf("ERROR: can't start main thread!\n");
        return stop(1);
    }
    answer_interrupts();
}
