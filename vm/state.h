// Machine-wide state of one w5vm process: set before CPU 0 starts and
// read-only afterwards, except where noted.
#ifndef W5VM_STATE_H
#define W5VM_STATE_H

#include "lib-func/data_info.h"
#include "vm/config.h"
#include "w5types.h"

#include <pthread.h>
#include <atomic>
#include <sys/time.h>
#include <ctime>

constexpr S8 max_shell_args = 32;
constexpr S8 shell_arg_size = 256;

extern const S8 max_code_size;
extern const S8 max_data_size;
extern S8 stack_size;
extern S8 max_cpu;
extern S8 code_size;
extern S8 data_size;
extern S8 data_mem_size;
extern U1 *code;                   // code_size bytes and a sentinel byte (an invalid opcode)
extern U1 *code_starts;            // code_size flags: 1 where an instruction begins
extern U1 *data;
extern struct data_info data_info[data_info_capacity];   // one descriptor per variable
extern S8 data_info_ind;
extern U1 silent_run;
extern U1 quiet_run;  // --quiet: standard output holds only what the program prints
extern std::atomic<S8> retcode;    // written by any CPU without a lock (last write wins), read at exit
extern std::atomic<bool> cpu_ended_fatally; // set by the fatal end of any CPU, read at exit
// The path of the object file as loaded (the packed file's if it was packed).
extern char loaded_object_path[520];
extern U1 shell_args[max_shell_args][shell_arg_size];
extern S4 shell_args_ind;

struct cpu_state;

struct threaddata {
    U1 *sp;                // starter's stack pointer when it started this CPU
    U1 *sp_top;            // starter's stack top
    U1 *sp_bottom;         // starter's stack bottom
    U1 *sp_thread;         // this CPU's initial stack pointer
    U1 *sp_top_thread;     // top of this CPU's slice
    U1 *sp_bottom_thread;  // bottom of this CPU's slice
    S8 ep_startpos;
    S8 started_from;       // position of the intr1 that started this CPU, 0 for CPU 0's start
    S8 starter;            // the CPU that started it
    pthread_t id;
    U1 status;             // 1 running, 0 stopped; guarded by data_mutex
    cpu_state *state;      // the CPU's state while it runs (vm/observe.h: running_cpu)
};

extern struct threaddata *threaddata; // max_cpu records
extern pthread_mutex_t data_mutex; // guards threaddata; also the program's data lock

// Stop-watch and clock of interrupt 0.
extern struct timeval timer_start;
extern struct timeval timer_end;
extern F8 timer_double;
extern S8 timer_int;

// True when position is inside the code and an instruction begins there.
inline bool is_instruction_start(S8 position)
{
    return static_cast<uint64_t>(position) < static_cast<uint64_t>(code_size) && code_starts[position] != 0;
}

#endif
