// Public interface for native modules of the w5 virtual machine.
//
// A module is a shared library, written in C or C++, that a program loads by
// name (interrupt 0 function 0, or the VM option -M<name>; the VM appends
// ".so" and finds a name without directory beside its own program or in
// lib/w5vm of its installation). The program binds a function by its plain
// exported name to a number of the slot (function 2), pushes the arguments on
// its data stack, calls (function 3) and pops the results.
//
// Every function a program may bind has the signature of w5_module_func and is
// exported with C linkage (extern "C" in C++):
//
//     extern "C" U1 *add_int(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
//     {
//         S8 a, b;
//         sp = stpopi((U1 *)&b, sp, sp_top);     // inputs: last pushed first
//         if (!sp) return stack_corrupt("add_int");
//         sp = stpopi((U1 *)&a, sp, sp_top);
//         if (!sp) return stack_corrupt("add_int");
//         sp = stpushi(a + b, sp, sp_bottom);    // outputs
//         if (!sp) return stack_corrupt("add_int");
//         return sp;                             // the CPU's new stack pointer
//     }
//
// where stack_corrupt prints "<name>: ERROR: stack corrupt!" and a newline and
// returns null. Returning null ends the calling CPU with return code 1, so
// return it only after an error the program cannot go on from; report
// expected outcomes (end of file, nothing found) with pushed values. The
// returned pointer must lie between sp_bottom and sp_top.
//
// sp, sp_top and sp_bottom are the calling CPU's stack pointer and the upper
// and lower end of its stack; data is the start of the VM's data memory.
// Strings and arrays are passed as 64-bit offsets into data memory; read and
// write them at data + offset. A function runs on the calling CPU's thread,
// and several CPUs may call into one module at once; state kept by the module
// (one copy per loaded library, shared by all slots that load it) is not
// locked by the VM.
//
// The six stack functions below are static inline, so every module that
// includes this header carries its own copy. Each returns the new stack
// pointer, or null when the operation does not fit; then nothing was written
// and the pointer given stays valid.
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

#endif
