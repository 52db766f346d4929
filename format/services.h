// The services of intr0 and intr1: one list per instruction from which the
// VM's dispatch, the registers the native-code compiler must treat as
// written, the debugger's view of waiting calls, the fuzzed programs'
// exclusions and the documentation's tables are derived.
#ifndef W5_SERVICES_H
#define W5_SERVICES_H

#include "format/code.h"
#include "format/opcodes.h"
#include "w5types.h"

// What a service may wait for, for long: the debugger lets other CPUs run
// meanwhile and can interrupt the wait.
enum service_wait : U1 {
    WAIT_NONE,
    WAIT_SLEEP,  // a time the program gives
    WAIT_INPUT,  // a line on standard input: the one kind of service that reads input
    WAIT_JOIN,   // the end of every other CPU
    WAIT_LOCK,   // the data lock, while another CPU holds it
};

// What a CPU waits in, as the debugger names it after the instruction ("intr0 input").
inline constexpr const char *service_wait_name[] = {"", "sleep", "input", "join", "data lock"};

// X(number, name, written, kind, wait, contained, repeatable, description):
// written is the number of registers named by the arguments a, b, c (in
// that order) that the service always writes, kind their ARG_ kind (IREG,
// DREG, NONE); wait names a WAIT_ constant; contained is false for services
// that reach beyond the calling CPU and its memory (modules, other CPUs);
// repeatable is false when the outcome differs from run to run (the clock,
// host addresses); the description is the service's row in docs/vm.md.
#define W5_INTR0_LIST(X)                                                                                                       \
    X(0, load_module, 0, NONE, NONE, false, true, "load module: the string at a names it (`w5math`), register b is the slot 0–31") \
    X(1, free_module, 0, NONE, NONE, false, true, "release the module in slot a")                                               \
    X(2, bind_function, 0, NONE, NONE, false, true,                                                                              \
      "bind: slot a, function number b (0–255), the string at c is the function's name")                                         \
    X(3, call_function, 0, NONE, NONE, false, true,                                                                              \
      "call the function bound at slot a, number b; its arguments and results are on the data stack")                            \
    X(4, print_integer, 0, NONE, NONE, true, true, "print register a (integer)")                                                 \
    X(5, print_double, 0, NONE, NONE, true, true, "print double register a with 10 decimals")                                    \
    X(6, print_string, 0, NONE, NONE, true, true, "print the string at a")                                                       \
    X(7, print_newline, 0, NONE, NONE, true, true, "print a newline")                                                            \
    X(8, sleep, 0, NONE, SLEEP, true, true, "sleep a milliseconds")                                                              \
    X(9, input_integer, 1, IREG, INPUT, true, true, "read an integer line from standard input into register a")                  \
    X(10, input_double, 1, DREG, INPUT, true, true, "read a double line into double register a")                                 \
    X(11, input_string, 0, NONE, INPUT, true, true,                                                                              \
      "read at most a characters into data memory at the offset in register b; a newline ends the input and is stored as 0")     \
    X(12, argument_count, 1, IREG, NONE, true, true, "a = number of program arguments")                                         \
    X(13, copy_argument, 0, NONE, NONE, true, true,                                                                              \
      "copy program argument number a (0 is the first) to data memory at the offset in b")                                       \
    X(14, show_stack, 0, NONE, NONE, true, false, "print the stack pointer and whether the stack is empty")                      \
    X(15, cpu_count, 1, IREG, NONE, true, true, "a = number of CPUs")                                                            \
    X(16, zero, 1, IREG, NONE, true, true, "a = 0")                                                                              \
    X(17, local_time, 3, IREG, NONE, true, false, "a, b, c = local hour, minute, second")                                        \
    X(18, local_date, 3, IREG, NONE, true, false, "a, b, c = local year, month, day")                                            \
    X(19, weekday, 1, IREG, NONE, true, false, "a = weekday, 0 for Sunday")                                                      \
    X(20, print_integer_formatted, 0, NONE, NONE, true, true,                                                                    \
      "print register a with the format string at b: exactly one integer conversion such as `%5lli` or `%x`")                    \
    X(21, print_double_formatted, 0, NONE, NONE, true, true,                                                                     \
      "print double register a with the format string at b: exactly one floating conversion such as `%.3f`")                     \
    X(22, print_word, 0, NONE, NONE, true, true, "print the low 16 bits of a as a signed number")                                \
    X(23, print_doubleword, 0, NONE, NONE, true, true, "print the low 32 bits of a as a signed number")                          \
    X(24, start_timer, 0, NONE, NONE, true, false, "start the stop-watch")                                                       \
    X(25, stop_timer, 1, IREG, NONE, true, false,                                                                                \
      "stop it, print `TIMER ms: …` and put the milliseconds, rounded up, into a")                                               \
    X(26, check_empty_stack, 0, NONE, NONE, true, true, "end the CPU unless its data stack is empty")                            \
    X(251, check_double, 0, NONE, NONE, true, true, "remember whether double register a is NaN, infinite or subnormal")          \
    X(252, overflow_flag, 1, IREG, NONE, true, true, "a = the remembered flag (1 or 0)")                                         \
    X(253, compile_native, 0, NONE, NONE, true, true, "there is no compiler to native code: always a fatal error")               \
    X(254, run_native, 0, NONE, NONE, true, true, "there is no compiler to native code: always a fatal error")                   \
    X(255, end_program, 0, NONE, NONE, true, true, "end the program (on CPU 0) or this CPU with return code a")

#define W5_INTR1_LIST(X)                                                                                                       \
    X(0, start_cpu, 0, NONE, NONE, false, true,                                                                                  \
      "start a free CPU at the code position in register a (take it with `loadl`); the new CPU gets a copy of the caller's "    \
      "data stack and zeroed registers")                                                                                         \
    X(1, join_cpus, 0, NONE, JOIN, false, true, "wait until every other CPU has ended (\"JOINING THREADS...\")")                 \
    X(2, take_lock, 0, NONE, LOCK, true, true, "take the data lock")                                                             \
    X(3, give_lock, 0, NONE, NONE, true, true, "release the data lock")                                                          \
    X(4, cpu_number, 1, IREG, NONE, true, true, "a = this CPU's number")                                                         \
    X(5, free_cpus, 1, IREG, NONE, true, true, "a = number of free CPUs")                                                        \
    X(255, end_cpu, 0, NONE, NONE, true, true, "end this CPU with return code a")

// Function numbers by name: INTR0_call_function, INTR1_start_cpu, ...
enum : U1 {
#define W5_INTR0_NUMBER(num, name, ...) INTR0_##name = num,
    W5_INTR0_LIST(W5_INTR0_NUMBER)
#undef W5_INTR0_NUMBER
};
enum : U1 {
#define W5_INTR1_NUMBER(num, name, ...) INTR1_##name = num,
    W5_INTR1_LIST(W5_INTR1_NUMBER)
#undef W5_INTR1_NUMBER
};

struct service {
    U1 number;
    const char *name;
    U1 written;       // registers named by a, b, c that it writes, from a on
    U1 written_kind;  // ARG_IREG, ARG_DREG or ARG_NONE
    service_wait wait;
    bool contained;
    bool repeatable;
    const char *description;
};

// The service that op (intr0 or intr1) calls with the function number, or
// null when there is none.
const service *find_service(U1 op, U1 number);

// The service that the instruction at p calls, or null when it calls none.
inline const service *service_at(const U1 *code, S8 p)
{
    if (instruction_fact.effect[code[p]] != EFFECT_SERVICE) return nullptr;
    return find_service(code[p], operand_byte(code, p, 1));
}

// True when the service that the instruction at p calls ends the CPU on
// every way: the end of the program (of the CPU, off CPU 0) or of the CPU.
inline bool ends_the_cpu(const U1 *code, S8 p)
{
    U1 n = operand_byte(code, p, 1);
    return code[p] == OP_intr0 ? n == INTR0_end_program : code[p] == OP_intr1 && n == INTR1_end_cpu;
}

// The service lists in number order, for tools and tests that walk them.
struct service_table {
    U1 op;            // OP_intr0 or OP_intr1
    const char *instruction;
    const service *entries;
    int count;
};
extern const service_table service_tables[2];

#endif
