// The machine's life cycle: loading, CPU 0's start and run, release.
#include "vm/core.h"

#include "format/object_file.h"

#include "vm/config.h"
#include "vm/console_reader.h"
#include "vm/cpu.h"
#include "vm/diagnostics.h"
#include "vm/jit/native_code.h"
#include "vm/load_object.h"
#include "vm/loaded_object.h"
#include "vm/memory_bounds.h"
#include "vm/modules.h"
#include "vm/process_exit.h"
#include "vm/show_info.h"
#include "vm/source_map.h"
#include "vm/state.h"
#include "vm/wait_end.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void prepare_cpu0()
{
    U1 *top, *bottom;
    cpu_stack_slice(0, top, bottom);
    threaddata[0].sp = threaddata[0].sp_top = top;
    threaddata[0].sp_thread = threaddata[0].sp_top_thread = top;
    threaddata[0].sp_bottom = threaddata[0].sp_bottom_thread = bottom;
    threaddata[0].ep_startpos = object_code_start;
    // The other records are stopped as calloc made them; writing them would touch every page.
    threaddata[0].status = 1;
}

} // namespace

void cpu_stack_slice(S8 n, U1 *&top, U1 *&bottom)
{
    bottom = data + data_mem_size - (max_cpu - n) * stack_size;
    top = bottom + stack_size - 1;
}

int vm_load(const char *name)
{
    threaddata = static_cast<struct threaddata *>(std::calloc(static_cast<size_t>(max_cpu), sizeof(struct threaddata)));
    if (threaddata == nullptr) {
        std::printf("ERROR: can't allocate threaddata!\n");
        return 1;
    }
    if (!silent_run) show_banner();
    if (load_object(name) != 0) return 1;
    // Modules loaded by -M came before data memory existed.
    share_data_memory_size_with_modules();
    load_source_map(loaded_object_path);
    if constexpr (checks_variable_bounds) index_variables();
    prepare_cpu0();
    return 0;
}

S8 vm_run_cpu0()
{
    return static_cast<S8>(reinterpret_cast<intptr_t>(run(cpu_start_arg(0))));
}

bool vm_other_cpus_running()
{
    // A lock held by a CPU's program means that CPU still runs; waiting for it could hang the exit.
    if (pthread_mutex_trylock(&data_mutex) != 0) return true;
    bool running = false;
    for (S8 i = 1; i < max_cpu; i++) running = running || threaddata[i].status != 0;
    pthread_mutex_unlock(&data_mutex);
    return running;
}

void vm_release()
{
    // What the program wrote goes out before the modules that wrote it are unloaded.
    write_out_streams();
    release_native_code();
    release_interpreter();
    free_modules();
    std::free(data);
    data = nullptr;
    std::free(code_starts);
    code_starts = nullptr;
    std::free(code);
    code = nullptr;
    std::free(threaddata);
    threaddata = nullptr;
    code_size = data_size = data_mem_size = 0;
    data_info_ind = -1;
    loaded_object_path[0] = 0;
    retcode = 0;
    cpu_ended_fatally = false;
    release_source_map();
    release_loaded_object();
    reset_console_input();
    reset_waits();
    modules_ind = -1;
    shell_args_ind = -1;
}

vm_program_view vm_program()
{
    U1 *top, *bottom;
    cpu_stack_slice(0, top, bottom);
    return {code, code_size, code_starts, data, data_mem_size, bottom - data, stack_size, data_info, data_info_ind + 1};
}

S8 vm_cpu_count()
{
    return max_cpu;
}

const debug_symbols *vm_symbols()
{
    return source_map_symbols();
}

const char *vm_source_text(S8 line)
{
    return source_text(line);
}

bool vm_observation_requested()
{
    return trace_count >= 0 || profile_run || native_code_requested;
}

void vm_allow_ending_waits()
{
    allow_ending_waits();
}

void vm_end_waits()
{
    end_waits();
}
