// Definitions of the machine-wide state of one w5vm process.
#include "vm/state.h"

#include "format/object_file.h"

const S8 max_code_size = object_max_code_size;
const S8 max_data_size = object_max_data_size;
S8 stack_size = 64000;
S8 max_cpu = default_max_cpu;
S8 code_size = 0;
S8 data_size = 0;
S8 data_mem_size = 0;
U1 *code = nullptr;
U1 *code_starts = nullptr;
U1 *data = nullptr;
struct data_info data_info[data_info_capacity];
S8 data_info_ind = -1;
U1 silent_run = 0;
U1 quiet_run = 0;
std::atomic<S8> retcode{0};
std::atomic<bool> cpu_ended_fatally{false};
char loaded_object_path[520];
U1 shell_args[max_shell_args][shell_arg_size];
S4 shell_args_ind = -1;

struct threaddata *threaddata = nullptr;
// Statically initialised, so locking needs no earlier pthread_mutex_init.
pthread_mutex_t data_mutex = PTHREAD_MUTEX_INITIALIZER;

struct timeval timer_start;
struct timeval timer_end;
F8 timer_double = 0.0;
S8 timer_int = 0;
