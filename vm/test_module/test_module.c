/* A module written in C against the public module header only, as a user
 * would: it shows the calling convention and lets the VM's tests load, bind
 * and call a library of their own. */
#include "w5module.h"

#include <stdio.h>

static U1 *stack_corrupt(const char *name)
{
    printf("%s: ERROR: stack corrupt!\n", name);
    return 0;
}

/* State of the loaded library, shared by every slot that opens it. */
static S8 calls = 0;

/* Inputs (a, b), output a + b. */
U1 *add_int(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    S8 a, b;
    (void)data;
    sp = stpopi((U1 *)&b, sp, sp_top);
    if (!sp) return stack_corrupt("add_int");
    sp = stpopi((U1 *)&a, sp, sp_top);
    if (!sp) return stack_corrupt("add_int");
    sp = stpushi(a + b, sp, sp_bottom);
    if (!sp) return stack_corrupt("add_int");
    return sp;
}

/* Input: the offset of a string in data memory; prints it in brackets. */
U1 *print_text(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    S8 offset;
    (void)sp_bottom;
    sp = stpopi((U1 *)&offset, sp, sp_top);
    if (!sp) return stack_corrupt("print_text");
    printf("[%s]", (const char *)(data + offset));
    return sp;
}

/* Output: how often it was called since the library was opened. */
U1 *count_calls(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    (void)sp_top;
    (void)data;
    sp = stpushi(++calls, sp, sp_bottom);
    if (!sp) return stack_corrupt("count_calls");
    return sp;
}

/* Always fails. */
U1 *fail_always(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    (void)sp;
    (void)sp_top;
    (void)sp_bottom;
    (void)data;
    return stack_corrupt("fail_always");
}

/* Breaks the contract: returns a stack pointer below the stack. */
U1 *wild_stack(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    (void)sp;
    (void)sp_top;
    (void)data;
    return sp_bottom - 16;
}
