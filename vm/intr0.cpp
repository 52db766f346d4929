// Interrupt 0: system services.
#include "vm/clock.h"
#include "vm/config.h"
#include "vm/console_input.h"
#include "vm/cpu.h"
#include "vm/data_string.h"
#include "vm/modules.h"
#include "vm/print_format.h"
#include "vm/state.h"
#include "vm/whereabouts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
bool fatal(cpu_state &cpu, const char *message)
{
    cpu_fatal(cpu, message);
    return false;
}

// Ends the CPU on the program's request with the given return code.
bool end_program(cpu_state &cpu, S8 code)
{
    if (!silent_run) std::printf("EXIT\n");
    retcode = code;
    cpu.exit_value = code;
    return false;
}

// Ends the CPU after the module loader reported a failure; what names the
// service and its argument for the report of the CPU's end.
bool end_on_module_failure(cpu_state &cpu, const char *service, const char *name)
{
    std::printf("EXIT!\n");
    char message[160];
    std::snprintf(message, sizeof message, "%s failed: '%s'", service, name);
    cpu_fail(cpu, message);
    return false;
}

// The string at register reg, or null with the CPU ended when it does not
// lie within data memory.
const char *string_at(cpu_state &cpu, U1 reg, const char *service)
{
    const char *s = data_string(cpu.regi[reg]);
    if (!s) {
        char message[128];
        std::snprintf(message, sizeof message, "FATAL ERROR: %s: string outside data memory or without end!", service);
        cpu_fatal(cpu, message);
    }
    return s;
}

bool load_module_service(cpu_state &cpu, U1 a, U1 b)
{
    const char *name = string_at(cpu, a, "load module");
    if (!name) return false;
    if (load_module(reinterpret_cast<const U1 *>(name), cpu.regi[b]) != 0)
        return end_on_module_failure(cpu, "load module", name);
    return true;
}

bool free_module_service(cpu_state &cpu, U1 a)
{
    if (!module_slot_valid(cpu.regi[a])) return fatal(cpu, "FATAL ERROR: free module: slot out of range 0 to 31!");
    free_module(cpu.regi[a]);
    return true;
}

bool bind_module_service(cpu_state &cpu, U1 a, U1 b, U1 c)
{
    const char *name = string_at(cpu, c, "set module function");
    if (!name) return false;
    if (set_module_func(cpu.regi[a], cpu.regi[b], reinterpret_cast<const U1 *>(name)) != 0)
        return end_on_module_failure(cpu, "set module function", name);
    return true;
}

bool call_module_service(cpu_state &cpu, U1 a, U1 b)
{
    U1 *sp = call_module_func(cpu.regi[a], cpu.regi[b], cpu.sp, cpu.sp_top, cpu.sp_bottom, data);
    if (!sp) {
        char message[96];
        std::snprintf(message, sizeof message, "call module: slot %lli, function %lli failed",
                      static_cast<long long>(cpu.regi[a]), static_cast<long long>(cpu.regi[b]));
        cpu_fail(cpu, message);
        return false;
    }
    if (sp < cpu.sp_bottom || sp > cpu.sp_top)
        return fatal(cpu, "FATAL ERROR: module function returned a stack pointer outside the stack!");
    cpu.sp = sp;
    return true;
}

bool print_formatted(cpu_state &cpu, format_value kind, U1 a, U1 b)
{
    const char *service = kind == format_value::integer ? "print integer" : "print double";
    const char *format = string_at(cpu, b, service);
    if (!format) return false;
    checked_format f;
    if (!check_format(format, kind, f)) {
        char message[160];
        std::snprintf(message, sizeof message, "FATAL ERROR: %s: bad format: %s!", service, f.error);
        return fatal(cpu, message);
    }
    if (kind == format_value::integer) print_checked(f, cpu.regi[a]);
    else print_checked(f, cpu.regd[a]);
    return true;
}

bool copy_shell_arg(cpu_state &cpu, S8 index, S8 offset)
{
    if (index < 0 || index > shell_args_ind) return fatal(cpu, "ERROR: shell argument index out of range!");
    const U1 *arg = shell_args[index];
    S8 bytes = static_cast<S8>(strnlen(reinterpret_cast<const char *>(arg), shell_arg_size - 1)) + 1;
    if (!data_range_fits(offset, bytes))
        return fatal(cpu, "FATAL ERROR: shell argument: destination outside data memory!");
    std::memcpy(data + offset, arg, static_cast<size_t>(bytes - 1));
    data[offset + bytes - 1] = 0;
    return true;
}

void show_stack_state(const cpu_state &cpu)
{
    std::printf("stack pointer sp: %lli\n", static_cast<long long>(reinterpret_cast<intptr_t>(cpu.sp)));
    if constexpr (!reports_stack_content) return;
    std::printf(cpu.sp == cpu.sp_top ? "stack is empty!\n\n" : "stack has data!\n\n");
}

bool unusable_double(F8 d)
{
    int kind = std::fpclassify(d);
    return kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL;
}

bool unknown_function(cpu_state &cpu, U1 n)
{
    char message[64];
    std::snprintf(message, sizeof message, "FATAL ERROR: INTR0: %lli does not exist!", static_cast<long long>(n));
    return fatal(cpu, message);
}
} // namespace

bool intr0(cpu_state &cpu, U1 n, U1 a, U1 b, U1 c)
{
    service_call noted(cpu);
    switch (n) {
    case 0: return load_module_service(cpu, a, b);
    case 1: return free_module_service(cpu, a);
    case 2: return bind_module_service(cpu, a, b, c);
    case 3: return call_module_service(cpu, a, b);
    case 4: std::printf("%lli", static_cast<long long>(cpu.regi[a])); return true;
    case 5: std::printf("%.10lf", cpu.regd[a]); return true;
    case 6: {
        const char *s = string_at(cpu, a, "print string");
        if (!s) return false;
        std::fputs(s, stdout);
        return true;
    }
    case 7: std::printf("\n"); return true;
    case 8:
        if (!silent_run) std::printf("DELAY\n");
        sleep_ms(cpu.regi[a]);
        return true;
    case 9: input_integer(cpu, a); return true;
    case 10: input_double(cpu, a); return true;
    case 11: return input_string(cpu, cpu.regi[a], cpu.regi[b]);
    case 12: cpu.regi[a] = shell_args_ind + 1; return true;
    case 13: return copy_shell_arg(cpu, cpu.regi[a], cpu.regi[b]);
    case 14: show_stack_state(cpu); return true;
    case 15: cpu.regi[a] = max_cpu; return true;
    case 16: cpu.regi[a] = 0; return true;
    case 17: local_time(cpu, a, b, c); return true;
    case 18: local_date(cpu, a, b, c); return true;
    case 19: local_weekday(cpu, a); return true;
    case 20: return print_formatted(cpu, format_value::integer, a, b);
    case 21: return print_formatted(cpu, format_value::floating, a, b);
    case 22: std::printf("%d", static_cast<int>(static_cast<S2>(static_cast<U2>(cpu.regi[a])))); return true;
    case 23: std::printf("%i", static_cast<int>(static_cast<S4>(static_cast<uint32_t>(cpu.regi[a])))); return true;
    case 24:
        if constexpr (!has_stop_watch) return fatal(cpu, "FATAL ERROR: no start timer!");
        start_timer();
        return true;
    case 25:
        if constexpr (!has_stop_watch) return fatal(cpu, "FATAL ERROR: no end timer!");
        stop_timer(cpu, a);
        return true;
    case 26:
        if constexpr (!has_empty_stack_check) return unknown_function(cpu, n);
        if (cpu.sp != cpu.sp_top) return fatal(cpu, "ERROR: stack has data! Stack should be empty!");
        return true;
    case 251: cpu.overflow = unusable_double(cpu.regd[a]) ? 1 : 0; return true;
    case 252: cpu.regi[a] = cpu.overflow; return true;
    case 253: return fatal(cpu, "FATAL ERROR: no JIT compiler: can't compile!");
    case 254: return fatal(cpu, "FATAL ERROR: no JIT compiler: can't execute!");
    case 255: return end_program(cpu, cpu.regi[a]);
    default: return unknown_function(cpu, n);
    }
}
