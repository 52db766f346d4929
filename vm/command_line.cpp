#include "vm/command_line.h"

#include "lib-func/option_list.h"
#include "vm/config.h"
#include "vm/diagnostics.h"
#include "vm/jit/native_code.h"
#include "vm/modules.h"
#include "vm/show_info.h"
#include "vm/state.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

S8 parse_decimal(const char *text)
{
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    S8 value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        S8 digit = *text - '0';
        if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

namespace {

// The most threads this machine lets the VM run at once: the system's limit
// and the user's; INT64_MAX when neither is known.
S8 machine_thread_limit()
{
    S8 limit = INT64_MAX;
    if (std::FILE *f = std::fopen("/proc/sys/kernel/threads-max", "r")) {
        long long system_limit;
        if (std::fscanf(f, "%lld", &system_limit) == 1 && system_limit > 0) limit = system_limit;
        std::fclose(f);
    }
    rlimit user;
    if (getrlimit(RLIMIT_NPROC, &user) == 0 && user.rlim_cur != RLIM_INFINITY && static_cast<S8>(user.rlim_cur) < limit)
        limit = static_cast<S8>(user.rlim_cur);
    return limit;
}

// The value after an option, 0 when the option is the last argument.
S8 option_value(int argc, char **argv, int i)
{
    return i + 1 < argc ? parse_decimal(argv[i + 1]) : 0;
}

// Loads the module named after "-M" into the next slot; false when it fails.
bool load_option_module(const char *argument)
{
    modules_ind++;
    if (modules_ind >= module_slots) return true;
    module &slot = modules[modules_ind];
    std::snprintf(reinterpret_cast<char *>(slot.name), sizeof slot.name, "%s", argument + 2);
    if (load_module(slot.name, modules_ind) != 0) {
        slot.name[0] = 0; // nothing was opened: the clean-up must not release this slot
        std::printf("EXIT!\n");
        return false;
    }
    if (!quiet_run) std::printf("module: %s loaded\n", reinterpret_cast<const char *>(slot.name));
    return true;
}

// "-T" with an optional count of instructions after it; false when the count is 0.
bool scan_trace_option(int argc, char **argv, int i)
{
    const char *next = i + 1 < argc ? argv[i + 1] : "";
    bool counted = *next != 0 && std::strspn(next, "0123456789") == std::strlen(next);
    trace_count = counted ? parse_decimal(next) : 0;
    if (counted && trace_count == 0) {
        std::fprintf(stderr, "ERROR: -T: the count of instructions to trace must be at least 1!\n");
        return false;
    }
    return true;
}

// Warns on standard error about an argument that looks like an option but
// is none; it is ignored, as the usage has it.
void warn_unknown_option(const char *program, const char *arg)
{
    const char *slash = std::strrchr(program, '/');
    const char *tool = slash ? slash + 1 : program;
    if (std::strcmp(arg, "-M") == 0) {
        std::fprintf(stderr, "%s: warning: -M without a module name: write -Mname\n", tool);
    } else if (std::strcmp(arg, "--version") == 0) {
        std::fprintf(stderr, "%s: warning: --version is an option only as the only argument\n", tool);
    } else {
        std::fprintf(stderr, "%s: warning: %s\n", tool, unknown_option_text(arg, vm_options()).c_str());
    }
}

// True for the argument after -C or -S: their value, scanned again and not acted upon.
bool is_option_value(char **argv, int i)
{
    return i > 1 && (std::strcmp(argv[i - 1], "-C") == 0 || std::strcmp(argv[i - 1], "-S") == 0);
}

// Stores a program argument; false when it is too long.
bool store_shell_arg(const char *argument)
{
    if (shell_args_ind + 1 >= max_shell_args) return true;
    if (std::strlen(argument) > shell_arg_size - 2) {
        std::printf("ERROR: shell argument: '%s' too long!\n", argument);
        return false;
    }
    shell_args_ind++;
    std::snprintf(reinterpret_cast<char *>(shell_args[shell_args_ind]), shell_arg_size, "%s", argument);
    return true;
}

} // namespace

int scan_arguments(int argc, char **argv)
{
    // Alone, in the place of the program name (where it could only fail to load).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        show_version();
        return 0;
    }
    // --quiet holds for the whole command line, also for the options before it.
    for (int i = 1; i < argc && std::strcmp(argv[i], "-args") != 0; i++)
        if (std::strcmp(argv[i], "--quiet") == 0) quiet_run = silent_run = 1;
    bool program_args = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (program_args) {
            if (!store_shell_arg(arg)) return 1;
        } else if (std::strcmp(arg, "-q") == 0) {
            silent_run = 1;
        } else if (std::strcmp(arg, "-J") == 0) {
            native_code_requested = 1;
        } else if (std::strcmp(arg, "-Jdump") == 0) {
            native_code_requested = native_code_dump = 1;
        } else if (std::strcmp(arg, "-C") == 0) {
            max_cpu = option_value(argc, argv, i);
            if (!quiet_run) std::printf("max_cpu: cores set to: %lli\n", static_cast<long long>(max_cpu));
            if (max_cpu < 1) {
                std::printf("ERROR: max_cpu less than 1 core!\n");
                return 1;
            }
        } else if (std::strcmp(arg, "-S") == 0) {
            stack_size = option_value(argc, argv, i);
            if (!quiet_run) std::printf("stack_size: stack size set to %lli\n", static_cast<long long>(stack_size));
            if (stack_size == 0) {
                std::printf("ERROR: stack size is 0!\n");
                return 1;
            }
            if (stack_size < 0) {
                std::printf("ERROR: stack size is negative!\n");
                return 1;
            }
        } else if (std::strcmp(arg, "-?") == 0 || std::strcmp(arg, "--help") == 0) {
            show_info();
            show_options();
            return 1;
        } else if (std::strcmp(arg, "-T") == 0) {
            if (!scan_trace_option(argc, argv, i)) return 1;
        } else if (std::strcmp(arg, "-P") == 0) {
            profile_run = true;
        } else if (std::strncmp(arg, "-M", 2) == 0 && std::strlen(arg) >= 3) {
            if (!load_option_module(arg)) return 1;
        } else if (std::strcmp(arg, "-args") == 0) {
            program_args = true;
        } else if (std::strcmp(arg, "--quiet") == 0) {
            // taken before the scan
        } else if (arg[0] == '-' && arg[1] != 0 && !is_option_value(argv, i)) {
            warn_unknown_option(argv[0], arg);
        }
    }
    S8 stacks;
    if (__builtin_mul_overflow(max_cpu, stack_size, &stacks)) {
        std::printf("ERROR: max_cpu * stack_size too big: %lli * %lli!\n", static_cast<long long>(max_cpu),
                    static_cast<long long>(stack_size));
        return 1;
    }
    // Every CPU is a thread, and each has a record: a count no machine can run is refused
    // before its records are made.
    if (S8 limit = machine_thread_limit(); max_cpu > limit) {
        std::printf("ERROR: max_cpu more than this machine can run: at most %lli threads!\n",
                    static_cast<long long>(limit));
        return 1;
    }
    return -1;
}
