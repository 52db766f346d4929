// Public interface for native modules of the w5 virtual machine.
//
// A module is a shared library, written in C or C++, that a program loads by
// name (interrupt 0 function 0, or the VM option -M<name>; the VM appends
// ".so" and finds a name without directory beside its own program or in
// lib/w5vm of its installation). The program binds a function by its plain
// exported name to a number of the slot (function 2), pushes the arguments on
// its data stack, calls (function 3) and pops the results. There is no
// registration table: every exported function of the module's own file can
// be bound.
//
// Every function a program may bind has the signature of w5_module_func and
// C linkage. W5_FUNCTION(name) declares and exports one; its body works on
// the call record of the helper layer at the end of this header. W5_DIRECT2
// and its siblings (Direct calls, below) make one from a plain C function of
// doubles and integers. A complete module, compiled as it stands by the tests:
//
//     #include "w5module.h"
//
//     #include <ctype.h>
//
//     // Inputs (a, b), output a + b; compiled code calls it as a C function.
//     W5_DIRECT2(S8, add_int, S8, a, S8, b) { return a + b; }
//
//     // Input: the offset of a string; turns its letters into capitals.
//     W5_FUNCTION(upper_string)
//     {
//         char *s = w5_string(call, w5_pop_int(call));
//         if (!s) return w5_result(call);    // refused pop or range: reported
//         for (; *s; s++) *s = (char)toupper((unsigned char)*s);
//         return w5_result(call);
//     }
//
//     // Input n, output n!; an n outside 0 to 20 is the program's error.
//     W5_FUNCTION(factorial)
//     {
//         S8 n = w5_pop_int(call);           // inputs: last pushed first
//         if (call->failed) return 0;
//         if (n < 0 || n > 20) return w5_error(call, "factorial: ERROR: %lli out of range 0 to 20!", (long long)n);
//         S8 product = 1;
//         for (S8 i = 2; i <= n; i++) product *= i;
//         w5_push_int(call, product);        // outputs
//         return w5_result(call);            // new stack pointer, or null
//     }
//
// A null result ends the calling CPU with return code 1, so return it only
// after an error the program cannot go on from, with its message printed (a
// refused pop or push prints "<name>: ERROR: stack corrupt!"); report
// expected outcomes (end of file, nothing found) with pushed values. A
// returned pointer must lie between sp_bottom and sp_top.
//
// The raw signature: sp, sp_top and sp_bottom are the calling CPU's stack
// pointer and the upper and lower end of its stack; data is the start of the
// VM's data memory, w5_data_memory_size bytes long. Strings and arrays are
// passed as 64-bit offsets into data memory; the helpers w5_bytes and
// w5_string give a pointer to them only when they lie inside it. A function
// runs on the calling CPU's thread, and several CPUs may call into one module
// at once; state kept by the module (one copy per loaded library, shared by
// all slots that load it) is not locked by the VM. A module is native code
// that runs with the rights of the user who runs the VM.
//
// The six stack functions below (stpushb, stpopb, stpushi, stpopi, stpushd,
// stpopd) are static inline, so every module that includes this header
// carries its own copy. Each returns the new stack pointer, or null when the
// operation does not fit; then nothing was written and the pointer given
// stays valid.
//
// Stack format: the stack grows downward; it is empty when sp == sp_top and
// may grow down to sp_bottom. A byte takes 1 byte, a 64-bit integer or a
// double 8 bytes, most significant byte first.
#ifndef W5MODULE_H
#define W5MODULE_H

#include "w5types.h"

#include <string.h>

// Marks a function that programs may bind by name. Build a module with hidden
// visibility (-fvisibility=hidden) so that only these names are exported.
#ifdef __cplusplus
#define W5_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define W5_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef U1 *(*w5_module_func)(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data);

#ifdef __cplusplus
}
#endif

// Push one byte.
static inline U1 *stpushb(U1 value, U1 *sp, U1 *sp_bottom)
{
    if (sp - sp_bottom < 1) return 0;
    sp -= 1;
    *sp = value;
    return sp;
}

// Pop one byte into *value.
static inline U1 *stpopb(U1 *value, U1 *sp, U1 *sp_top)
{
    if (sp >= sp_top) return 0;
    *value = *sp;
    return sp + 1;
}

// Push the 8 bytes of a 64-bit value, most significant byte first.
static inline U1 *w5_push8(uint64_t bits, U1 *sp, U1 *sp_bottom)
{
    if (sp - sp_bottom < 8) return 0;
    sp -= 8;
    for (int i = 7; i >= 0; i--) {
        sp[i] = (U1)(bits & 0xff);
        bits >>= 8;
    }
    return sp;
}

// Pop 8 bytes, most significant byte first, into *bits.
static inline U1 *w5_pop8(uint64_t *bits, U1 *sp, U1 *sp_top)
{
    if (sp_top - sp < 8) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v = (v << 8) | sp[i];
    *bits = v;
    return sp + 8;
}

// Push a 64-bit integer.
static inline U1 *stpushi(S8 value, U1 *sp, U1 *sp_bottom)
{
    return w5_push8((uint64_t)value, sp, sp_bottom);
}

// Pop a 64-bit integer into the 8 bytes at result.
static inline U1 *stpopi(U1 *result, U1 *sp, U1 *sp_top)
{
    uint64_t bits;
    U1 *next = w5_pop8(&bits, sp, sp_top);
    if (next) {
        S8 value = (S8)bits;
        memcpy(result, &value, 8);
    }
    return next;
}

// Push a double.
static inline U1 *stpushd(F8 value, U1 *sp, U1 *sp_bottom)
{
    uint64_t bits;
    memcpy(&bits, &value, 8);
    return w5_push8(bits, sp, sp_bottom);
}

// Pop a double into the 8 bytes at result.
static inline U1 *stpopd(U1 *result, U1 *sp, U1 *sp_top)
{
    uint64_t bits;
    U1 *next = w5_pop8(&bits, sp, sp_top);
    if (next) memcpy(result, &bits, 8);
    return next;
}


// ---------------------------------------------------------------------------
// Helper layer for module functions
//
// The functions below carry the checks every module function needs: typed
// pops and pushes, access to data memory that stays inside it, and one way
// to fail. A function declared with W5_FUNCTION gets a w5_call record named
// call; every helper takes it.
//
//   - Each helper reports only the first failure of a call: it prints the
//     line and marks the call failed. Every later helper then does nothing
//     and gives a neutral value (0, null), so a function may pop all its
//     inputs and check once. Check call->failed (or the pointer a data
//     helper returns) before any work with effects outside the call.
//   - A refused pop or push prints stack_line with the function's name;
//     the default is "<name>: ERROR: stack corrupt!". A function with
//     messages of its own changes name or stack_line before the helper call.
//   - w5_error prints a line of the function's own and fails the call;
//     w5_fault does the same on standard error.
//   - w5_result ends the function: the new stack pointer, or null once the
//     call failed (the VM then ends the calling CPU with return code 1).
//   - The data helpers refuse a range outside data memory with a line on
//     standard error: "<name>: ERROR: data memory access out of range: ...".
//     They check against w5_data_memory_size, which the VM sets when it loads
//     the module and whenever it prepares a program's data memory. While it
//     is 0 (a VM that does not set it) nothing can be checked and every
//     range is let through.
// ---------------------------------------------------------------------------

#include <stdarg.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif
// Size in bytes of the VM's data memory (variables and stack slices); the VM
// writes it. Exported so that the VM finds it, and bound inside the module
// (protected) so that no other definition of the name can take its place.
__attribute__((weak, visibility("protected"))) S8 w5_data_memory_size = 0;
#ifdef __cplusplus
}
#endif

// What one call of a module function works on.
typedef struct w5_call {
    U1 *sp;                 // the stack pointer, moved by every pop and push
    U1 *sp_top;
    U1 *sp_bottom;
    U1 *data;               // start of data memory
    const char *name;       // the function's name, printed in its messages
    const char *stack_line; // refusal line of a pop or push, a format taking name
    int failed;             // nonzero once a failure was reported
} w5_call;

#define W5_STACK_LINE "%s: ERROR: stack corrupt!"

// Declares and exports the module function name with the module function
// signature; the body that follows sees its arguments as w5_call *call.
#define W5_FUNCTION(name)                                                  \
    static U1 *name##_body(w5_call *call);                                 \
    W5_EXPORT U1 *name(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)        \
    {                                                                      \
        w5_call call = w5_call_start(#name, sp, sp_top, sp_bottom, data);  \
        return name##_body(&call);                                         \
    }                                                                      \
    static U1 *name##_body(w5_call *call)

// A function of one double argument and one double result whose result is
// exactly that of one operation of the machine may say so with
// W5_MACHINE_OPERATION(name, W5_OPERATION_...) beside its W5_FUNCTION. The
// VM reads the description when a program binds the name; the compiled code
// of -J then does the operation on the top of the stack in place of the call
// whenever the stack holds the argument, and calls the function otherwise
// (on an empty stack the function reports its own error).
#define W5_OPERATION_NONE 0
#define W5_OPERATION_SQRT 1   // the square root, correctly rounded
#define W5_OPERATION_ABS 2    // the sign bit cleared
#define W5_OPERATION_FLOOR 3  // rounded toward minus infinity
#define W5_OPERATION_CEIL 4   // rounded toward plus infinity
#define W5_MACHINE_OPERATION(name, operation) W5_EXPORT const U1 w5_operation_##name = (operation);

// Direct calls. A function of up to three arguments and one result, each a
// double (F8) or a 64-bit integer (S8), that cannot fail once its arguments
// are popped, may be written as a plain C function with W5_DIRECT0 to
// W5_DIRECT3: the result type, the name, then the type and name of each
// argument in the order the program pushes them; the body returns the result.
//
//     W5_DIRECT2(F8, powdouble, F8, base, F8, exponent) { return pow(base, exponent); }
//
// From that one body the macro makes the module function name (it pops the
// arguments, last pushed first, and pushes the result, reporting a refused
// pop or push as W5_FUNCTION's helpers do), the C function, and the
// description w5_direct_<name>: the form ("dd>d": the kind of each argument
// in push order, d or i, then '>' and the kind of the result), the C
// function and the module function. The VM reads and checks the description
// when a program binds name (one that fails a check is reported and left
// unused); the compiled code of -J then pops the arguments, calls the C
// function and pushes its result whenever the stack holds the arguments and
// room for the result, and calls the module function otherwise, so both give
// the same results and errors. A VM that does not know descriptions calls the
// module function. The _LINE forms take the refusal line of the pops first
// (the push keeps the standard one).
typedef struct w5_direct_description {
    S4 version;                      // W5_DIRECT_VERSION
    char form[12];                   // zero-terminated
    void (*function)(void);          // the C function of the form
    w5_module_func module_function;  // the module function it belongs to
} w5_direct_description;

#define W5_DIRECT_VERSION 1

#define W5_DIRECT_KIND_F8 "d"
#define W5_DIRECT_KIND_S8 "i"
#define W5_DIRECT_POP_F8 w5_pop_double
#define W5_DIRECT_POP_S8 w5_pop_int
#define W5_DIRECT_PUSH_F8 w5_push_double
#define W5_DIRECT_PUSH_S8 w5_push_int

// The description of name##_direct and the module function around it; the
// C function's body follows. The module function calls the same C function,
// never a copy of its own (noinline), so that both ways give the same bits.
#define W5_DIRECT_(pop_line, R, name, form, parameters, pops, arguments)             \
    __attribute__((noinline)) static R name##_direct parameters;                     \
    W5_EXPORT U1 *name(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data);                \
    W5_EXPORT const w5_direct_description w5_direct_##name = {                      \
        W5_DIRECT_VERSION, form ">" W5_DIRECT_KIND_##R, (void (*)(void))name##_direct, name}; \
    W5_FUNCTION(name)                                                                \
    {                                                                                \
        call->stack_line = pop_line;                                                 \
        pops                                                                         \
        call->stack_line = W5_STACK_LINE;                                            \
        if (call->failed) return 0;                                                  \
        W5_DIRECT_PUSH_##R(call, name##_direct arguments);                           \
        return w5_result(call);                                                      \
    }                                                                                \
    static R name##_direct parameters

#define W5_DIRECT0_LINE(pop_line, R, name) W5_DIRECT_(pop_line, R, name, "", (void), , ())
#define W5_DIRECT1_LINE(pop_line, R, name, T1, a1)                                     \
    W5_DIRECT_(pop_line, R, name, W5_DIRECT_KIND_##T1, (T1 a1), T1 a1 = W5_DIRECT_POP_##T1(call);, (a1))
#define W5_DIRECT2_LINE(pop_line, R, name, T1, a1, T2, a2)                             \
    W5_DIRECT_(pop_line, R, name, W5_DIRECT_KIND_##T1 W5_DIRECT_KIND_##T2, (T1 a1, T2 a2), \
               T2 a2 = W5_DIRECT_POP_##T2(call); T1 a1 = W5_DIRECT_POP_##T1(call);, (a1, a2))
#define W5_DIRECT3_LINE(pop_line, R, name, T1, a1, T2, a2, T3, a3)                     \
    W5_DIRECT_(pop_line, R, name, W5_DIRECT_KIND_##T1 W5_DIRECT_KIND_##T2 W5_DIRECT_KIND_##T3, \
               (T1 a1, T2 a2, T3 a3),                                                 \
               T3 a3 = W5_DIRECT_POP_##T3(call); T2 a2 = W5_DIRECT_POP_##T2(call);    \
               T1 a1 = W5_DIRECT_POP_##T1(call);, (a1, a2, a3))
#define W5_DIRECT0(R, name) W5_DIRECT0_LINE(W5_STACK_LINE, R, name)
#define W5_DIRECT1(R, name, T1, a1) W5_DIRECT1_LINE(W5_STACK_LINE, R, name, T1, a1)
#define W5_DIRECT2(R, name, T1, a1, T2, a2) W5_DIRECT2_LINE(W5_STACK_LINE, R, name, T1, a1, T2, a2)
#define W5_DIRECT3(R, name, T1, a1, T2, a2, T3, a3) W5_DIRECT3_LINE(W5_STACK_LINE, R, name, T1, a1, T2, a2, T3, a3)

static inline w5_call w5_call_start(const char *name, U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    w5_call call = {sp, sp_top, sp_bottom, data, name, W5_STACK_LINE, 0};
    return call;
}

// Prints one line (format and a line end) on stream unless the call failed
// already, marks the call failed and returns null.
static inline U1 *w5_fail_line(w5_call *call, FILE *stream, const char *format, va_list args)
{
    if (!call->failed) {
        vfprintf(stream, format, args);
        fputc('\n', stream);
        call->failed = 1;
    }
    return 0;
}

// A failure of the function's own, on standard output like the modules'
// messages: return w5_error(call, ...);
__attribute__((format(printf, 2, 3))) static inline U1 *w5_error(w5_call *call, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    w5_fail_line(call, stdout, format, args);
    va_end(args);
    return 0;
}

// The same on standard error, for a fault of the platform or of the
// program's data that is no part of the function's documented output.
__attribute__((format(printf, 2, 3))) static inline U1 *w5_fault(w5_call *call, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    w5_fail_line(call, stderr, format, args);
    va_end(args);
    return 0;
}

// The new stack pointer, or null once the call failed.
static inline U1 *w5_result(const w5_call *call)
{
    return call->failed ? 0 : call->sp;
}

// Takes the result of a stack function: a refusal prints stack_line.
static inline int w5_stack_step(w5_call *call, U1 *next)
{
    if (next) {
        call->sp = next;
        return 1;
    }
    if (!call->failed) {
        printf(call->stack_line, call->name);
        putchar('\n');
        call->failed = 1;
    }
    return 0;
}

// Pops a 64-bit integer; 0 when refused.
static inline S8 w5_pop_int(w5_call *call)
{
    S8 value = 0;
    if (!call->failed) w5_stack_step(call, stpopi((U1 *)&value, call->sp, call->sp_top));
    return call->failed ? 0 : value;
}

// Pops a double; 0.0 when refused.
static inline F8 w5_pop_double(w5_call *call)
{
    F8 value = 0.0;
    if (!call->failed) w5_stack_step(call, stpopd((U1 *)&value, call->sp, call->sp_top));
    return call->failed ? 0.0 : value;
}

// Pops a byte; 0 when refused.
static inline U1 w5_pop_byte(w5_call *call)
{
    U1 value = 0;
    if (!call->failed) w5_stack_step(call, stpopb(&value, call->sp, call->sp_top));
    return call->failed ? 0 : value;
}

// Pushes a 64-bit integer; 0 when refused or the call failed before.
static inline int w5_push_int(w5_call *call, S8 value)
{
    return !call->failed && w5_stack_step(call, stpushi(value, call->sp, call->sp_bottom));
}

static inline int w5_push_double(w5_call *call, F8 value)
{
    return !call->failed && w5_stack_step(call, stpushd(value, call->sp, call->sp_bottom));
}

static inline int w5_push_byte(w5_call *call, U1 value)
{
    return !call->failed && w5_stack_step(call, stpushb(value, call->sp, call->sp_bottom));
}

// offset + delta with the wrap-around of the machine's 64-bit arithmetic, so
// that a sum of a program's numbers is never undefined; check the result.
static inline S8 w5_add_offset(S8 offset, S8 delta)
{
    return (S8)((uint64_t)offset + (uint64_t)delta);
}

// Fails the call after a refused data memory range.
static inline void *w5_range_error(w5_call *call, S8 offset, S8 length)
{
    w5_fault(call, "%s: ERROR: data memory access out of range: %lli bytes at offset %lli, data memory has %lli bytes!",
             call->name, (long long)length, (long long)offset, (long long)w5_data_memory_size);
    return 0;
}

// The length bytes of data memory from offset on, or null (reported) when
// they do not lie inside it or the call failed before.
static inline U1 *w5_bytes(w5_call *call, S8 offset, S8 length)
{
    const S8 size = w5_data_memory_size;
    if (call->failed) return 0;
    if (size > 0 && (offset < 0 || length < 0 || offset > size || length > size - offset))
        return (U1 *)w5_range_error(call, offset, length);
    return call->data + offset;
}

// The string at offset, of which at most max characters and one byte more
// are read (the way a length limit of max reads them), or null (reported)
// when that reading would leave data memory or the call failed before.
static inline char *w5_string_upto(w5_call *call, S8 offset, S8 max)
{
    const S8 size = w5_data_memory_size;
    if (call->failed) return 0;
    if (size > 0) {
        const char *fault = 0;
        if (offset < 0 || offset >= size) fault = "lies outside";
        else if ((max < 0 || max >= size - offset) && !memchr(call->data + offset, 0, (size_t)(size - offset)))
            fault = "does not end inside";
        if (fault) {
            w5_fault(call, "%s: ERROR: data memory access out of range: string at offset %lli %s data memory of %lli bytes!",
                     call->name, (long long)offset, fault, (long long)size);
            return 0;
        }
    }
    return (char *)(call->data + offset);
}

// The zero-terminated string at offset, or null (reported) when it does not
// end inside data memory or the call failed before.
static inline char *w5_string(w5_call *call, S8 offset)
{
    return w5_string_upto(call, offset, -1);
}

#endif
