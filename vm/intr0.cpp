// Interrupt 0: system services.
#include "format/services.h"
#include "vm/clock.h"
#include "vm/config.h"
#include "vm/console_input.h"
#include "vm/cpu.h"
#include "vm/data_string.h"
#include "vm/modules.h"
#include "vm/print_format.h"
#include "vm/state.h"
#include "vm/wait_end.h"
#include "vm/whereabouts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// Returns false, the services' sign that the CPU has ended, so a caller can report the error and
// leave in one return statement.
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
    // A long name is cut to fit the buffer; snprintf still ends the text.
    std::snprintf(message, sizeof message, "%s failed: '%s'", service, name);
    cpu_fail(cpu, message);
    return false;
}

// The string at register reg, or null with the CPU ended when it does not
// lie within data memory.
const char *string_at(cpu_state &cpu, U1 reg, const char *service)
{
    // When this gives null, the fatal end is already recorded here, so callers just return false
    // and add no message of their own.
    const char *s = data_string(cpu.regi[reg]);
    if (!s) {
        char message[128];
        std::snprintf(message, sizeof message, "FATAL ERROR: %s: string outside data memory or without end!", service);
        cpu_fatal(cpu, message);
    }
    return s;
}

bool service_load_module(cpu_state &cpu, U1 a, U1 b, U1)
{
    const char *name = string_at(cpu, a, "load module");
    if (!name) return false;
    if (load_module(reinterpret_cast<const U1 *>(name), cpu.regi[b]) != 0)
        return end_on_module_failure(cpu, "load module", name);
    return true;
}

bool service_free_module(cpu_state &cpu, U1 a, U1, U1)
{
    if (!module_slot_valid(cpu.regi[a])) return fatal(cpu, "FATAL ERROR: free module: slot out of range 0 to 31!");
    free_module(cpu.regi[a]);
    return true;
}

bool service_bind_function(cpu_state &cpu, U1 a, U1 b, U1 c)
{
    const char *name = string_at(cpu, c, "set module function");
    if (!name) return false;
    if (set_module_func(cpu.regi[a], cpu.regi[b], reinterpret_cast<const U1 *>(name)) != 0)
        return end_on_module_failure(cpu, "set module function", name);
    return true;
}

bool service_call_function(cpu_state &cpu, U1 a, U1 b, U1)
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

// The format is text from the program's data memory, so it must pass check_format for this kind of
// value before anything is printed. On refusal f.error holds the reason. The kind also decides
// whether register a is read from regi or regd.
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
    // shell_args_ind is the index of the last argument, not the count: with two arguments it is 1,
    // and with none it is -1, which refuses index 0 too.
    if (index < 0 || index > shell_args_ind) return fatal(cpu, "ERROR: shell argument index out of range!");
    const U1 *arg = shell_args[index];
    // The count includes the end byte, so "word" needs 4 + 1 = 5 bytes. The limit on strnlen keeps
    // the count within shell_arg_size even if no end byte is found.
    S8 bytes = static_cast<S8>(strnlen(reinterpret_cast<const char *>(arg), shell_arg_size - 1)) + 1;
    // The whole range is checked before the first write, so a refused copy leaves data memory
    // unchanged.
    if (!data_range_fits(offset, bytes))
        return fatal(cpu, "FATAL ERROR: shell argument: destination outside data memory!");
    std::memcpy(data + offset, arg, static_cast<size_t>(bytes - 1));
    // The end byte is written separately because the length may have come from the limit and not
    // from a zero in the argument.
    data[offset + bytes - 1] = 0;
    return true;
}

void show_stack_state(const cpu_state &cpu)
{
    std::printf("stack pointer sp: %lli\n", static_cast<long long>(reinterpret_cast<intptr_t>(cpu.sp)));
    if constexpr (!reports_stack_content) return;
    // The stack grows down from sp_top, so the two pointers are equal exactly when nothing is
    // pushed.
    std::printf(cpu.sp == cpu.sp_top ? "stack is empty!\n\n" : "stack has data!\n\n");
}

// Zero counts as usable: fpclassify reports it as FP_ZERO, not as subnormal.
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

// The services, one per row of the service list and named after it.

bool service_print_integer(cpu_state &cpu, U1 a, U1, U1)
{
    std::printf("%lli", static_cast<long long>(cpu.regi[a]));
    return true;
}

bool service_print_double(cpu_state &cpu, U1 a, U1, U1)
{
    std::printf("%.10lf", cpu.regd[a]);
    return true;
}

bool service_print_string(cpu_state &cpu, U1 a, U1, U1)
{
    const char *s = string_at(cpu, a, "print string");
    if (!s) return false;
    std::fputs(s, stdout);
    return true;
}

bool service_print_newline(cpu_state &, U1, U1, U1)
{
    std::printf("\n");
    return true;
}

bool service_sleep(cpu_state &cpu, U1 a, U1, U1)
{
    if (!silent_run) std::printf("DELAY\n");
    sleep_ms(cpu.regi[a]);
    return true;
}

bool service_input_integer(cpu_state &cpu, U1 a, U1, U1)
{
    input_integer(cpu, a);
    return true;
}

bool service_input_double(cpu_state &cpu, U1 a, U1, U1)
{
    input_double(cpu, a);
    return true;
}

bool service_input_string(cpu_state &cpu, U1 a, U1 b, U1)
{
    return input_string(cpu, cpu.regi[a], cpu.regi[b]);
}

bool service_argument_count(cpu_state &cpu, U1 a, U1, U1)
{
    cpu.regi[a] = shell_args_ind + 1;
    return true;
}

bool service_copy_argument(cpu_state &cpu, U1 a, U1 b, U1)
{
    return copy_shell_arg(cpu, cpu.regi[a], cpu.regi[b]);
}

bool service_show_stack(cpu_state &cpu, U1, U1, U1)
{
    show_stack_state(cpu);
    return true;
}

bool service_cpu_count(cpu_state &cpu, U1 a, U1, U1)
{
    cpu.regi[a] = max_cpu;
    return true;
}

bool service_zero(cpu_state &cpu, U1 a, U1, U1)
{
    cpu.regi[a] = 0;
    return true;
}

bool service_local_time(cpu_state &cpu, U1 a, U1 b, U1 c)
{
    local_time(cpu, a, b, c);
    return true;
}

bool service_local_date(cpu_state &cpu, U1 a, U1 b, U1 c)
{
    local_date(cpu, a, b, c);
    return true;
}

bool service_weekday(cpu_state &cpu, U1 a, U1, U1)
{
    local_weekday(cpu, a);
    return true;
}

bool service_print_integer_formatted(cpu_state &cpu, U1 a, U1 b, U1)
{
    return print_formatted(cpu, format_value::integer, a, b);
}

bool service_print_double_formatted(cpu_state &cpu, U1 a, U1 b, U1)
{
    return print_formatted(cpu, format_value::floating, a, b);
}

bool service_print_word(cpu_state &cpu, U1 a, U1, U1)
{
    std::printf("%d", static_cast<int>(static_cast<S2>(static_cast<U2>(cpu.regi[a]))));
    return true;
}

bool service_print_doubleword(cpu_state &cpu, U1 a, U1, U1)
{
    std::printf("%i", static_cast<int>(static_cast<S4>(static_cast<uint32_t>(cpu.regi[a]))));
    return true;
}

bool service_start_timer(cpu_state &cpu, U1, U1, U1)
{
    if constexpr (!has_stop_watch) return fatal(cpu, "FATAL ERROR: no start timer!");
    start_timer();
    return true;
}

bool service_stop_timer(cpu_state &cpu, U1 a, U1, U1)
{
    if constexpr (!has_stop_watch) return fatal(cpu, "FATAL ERROR: no end timer!");
    stop_timer(cpu, a);
    return true;
}

bool service_check_empty_stack(cpu_state &cpu, U1, U1, U1)
{
    if constexpr (!has_empty_stack_check) return unknown_function(cpu, 26);
    if (cpu.sp != cpu.sp_top) return fatal(cpu, "ERROR: stack has data! Stack should be empty!");
    return true;
}

bool service_check_double(cpu_state &cpu, U1 a, U1, U1)
{
    cpu.overflow = unusable_double(cpu.regd[a]) ? 1 : 0;
    return true;
}

bool service_overflow_flag(cpu_state &cpu, U1 a, U1, U1)
{
    cpu.regi[a] = cpu.overflow;
    return true;
}

bool service_compile_native(cpu_state &cpu, U1, U1, U1)
{
    return fatal(cpu, "FATAL ERROR: no JIT compiler: can't compile!");
}

bool service_run_native(cpu_state &cpu, U1, U1, U1)
{
    return fatal(cpu, "FATAL ERROR: no JIT compiler: can't execute!");
}

bool service_end_program(cpu_state &cpu, U1 a, U1, U1)
{
    return end_program(cpu, cpu.regi[a]);
}
} // namespace

// Generated from the service list: a row without its service_ function fails to compile.
namespace {
bool serve(cpu_state &cpu, U1 n, U1 a, U1 b, U1 c)
{
    switch (n) {
#define W5_SERVICE_CASE(number, name, ...) \
    case number: return service_##name(cpu, a, b, c);
        W5_INTR0_LIST(W5_SERVICE_CASE)
#undef W5_SERVICE_CASE
    default: return unknown_function(cpu, n);
    }
}
} // namespace

bool intr0(cpu_state &cpu, U1 n, U1 a, U1 b, U1 c)
{
    service_call noted(cpu);
    // A wait that the debugger ended ends the CPU.
    return serve(cpu, n, a, b, c) && !waits_ended();
}
