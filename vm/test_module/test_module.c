/* A module written in C against the public module header only, as a user
 * would: it shows the calling convention and lets the VM's tests load, bind
 * and call a library of their own. */
#include "w5module.h"

#include <stdio.h>

/* State of the loaded library, shared by every slot that opens it. */
static S8 calls = 0;

/* Inputs (a, b), output a + b. */
W5_FUNCTION(add_int)
{
    S8 b = w5_pop_int(call);
    S8 a = w5_pop_int(call);
    w5_push_int(call, a + b);
    return w5_result(call);
}

/* Input: the offset of a string in data memory; prints it in brackets. */
W5_FUNCTION(print_text)
{
    const char *text = w5_string(call, w5_pop_int(call));
    if (text) printf("[%s]", text);
    return w5_result(call);
}

/* Output: how often it was called since the library was opened. */
W5_FUNCTION(count_calls)
{
    w5_push_int(call, ++calls);
    return w5_result(call);
}

/* Output: the size of data memory as the VM told it to this library. */
W5_FUNCTION(data_memory_size)
{
    w5_push_int(call, w5_data_memory_size);
    return w5_result(call);
}

/* Inputs (offset, length), output the sum of those bytes of data memory. */
W5_FUNCTION(sum_bytes)
{
    S8 length = w5_pop_int(call);
    const U1 *bytes = w5_bytes(call, w5_pop_int(call), length);
    S8 sum = 0;
    if (bytes)
        for (S8 i = 0; i < length; i++) sum += bytes[i];
    w5_push_int(call, sum);
    return w5_result(call);
}

/* Always fails. */
W5_FUNCTION(fail_always)
{
    return w5_error(call, W5_STACK_LINE, call->name);
}

/* Breaks the contract: returns a stack pointer below the stack. */
W5_FUNCTION(wild_stack)
{
    return call->sp_bottom - 16;
}

/* Marks data[0] when it is entered, then waits until data[1] is not 0: a
 * call that stays inside the library as long as a test needs. */
U1 *wait_for_release(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    (void)sp_top;
    (void)sp_bottom;
    __atomic_store_n(&data[0], 1, __ATOMIC_SEQ_CST);
    while (__atomic_load_n(&data[1], __ATOMIC_SEQ_CST) == 0) {
    }
    return sp;
}

/* Inputs (a, b), output a - b, as a C function compiled code may call. */
W5_DIRECT2(S8, difference, S8, a, S8, b) { return (S8)((uint64_t)a - (uint64_t)b); }

/* Direct functions of three arguments, integers and doubles mixed, whose
 * results show the order in which they got them. */
W5_DIRECT3(S8, three_digits, S8, a, S8, b, S8, c) { return a * 100 + b * 10 + c; }
W5_DIRECT3(F8, int_double_int, S8, a, F8, x, S8, b) { return (F8)a * 100 + x * 10 + (F8)b; }
W5_DIRECT3(S8, double_int_double, F8, x, S8, n, F8, y) { return (S8)(x * 100) + n * 10 + (S8)y; }

/* Output: 0 when the function is called on a native stack aligned as the
 * platform requires, else how far off it is: the compiler places the probe
 * at an aligned place of a stack it takes to be aligned, and the empty asm
 * hides the address from it, so that the test is made at run time. */
W5_DIRECT0(S8, stack_misalignment)
{
    volatile char probe __attribute__((aligned(16))) = 0;
    uintptr_t address = (uintptr_t)&probe;
    __asm__ volatile("" : "+r"(address));
    return (S8)(address & 15);
}

/* Functions like difference whose direct-call descriptions are written by
 * hand, each with one fault, so that the VM refuses them when the function
 * is bound (with a line on standard error) and calls the function through
 * the stack. */
static U1 *pop_two_push_difference(w5_call *call)
{
    S8 b = w5_pop_int(call);
    S8 a = w5_pop_int(call);
    w5_push_int(call, (S8)((uint64_t)a - (uint64_t)b));
    return w5_result(call);
}

static F8 halve(F8 x)
{
    return x / 2;
}

static const U1 not_code[16] = {0};

#define BADLY_DESCRIBED(name, ...)                                         \
    W5_FUNCTION(name) { return pop_two_push_difference(call); }          \
    W5_EXPORT const w5_direct_description w5_direct_##name = __VA_ARGS__;

W5_FUNCTION(described_too_small) { return pop_two_push_difference(call); }
W5_EXPORT const U1 w5_direct_described_too_small = 1;
W5_FUNCTION(described_by_a_function) { return pop_two_push_difference(call); }
W5_EXPORT void w5_direct_described_by_a_function(void) {}
BADLY_DESCRIBED(described_by_version_2, {2, "ii>i", (void (*)(void))difference_direct, described_by_version_2})
BADLY_DESCRIBED(described_with_four_arguments, {W5_DIRECT_VERSION, "iiii>i", (void (*)(void))difference_direct,
                                                described_with_four_arguments})
BADLY_DESCRIBED(described_without_result, {W5_DIRECT_VERSION, "ii>", (void (*)(void))difference_direct,
                                           described_without_result})
BADLY_DESCRIBED(described_unterminated, {W5_DIRECT_VERSION, {'i', 'i', '>', 'i', 'i', 'i', 'i', 'i', 'i', 'i', 'i', 'i'},
                                         (void (*)(void))difference_direct, described_unterminated})
/* The description of another function, of another stack effect (one double in, one out). */
BADLY_DESCRIBED(described_as_another, {W5_DIRECT_VERSION, "d>d", (void (*)(void))halve, difference})
BADLY_DESCRIBED(described_with_data, {W5_DIRECT_VERSION, "ii>i", (void (*)(void))(const void *)not_code,
                                      described_with_data})
