/* A module of one's own, written in C against the module header only.
 * Built into mymodule.so by kilnmake (see kilnmake.txt) and loaded by
 * usermodule.w5asm. Each function pops its inputs last pushed first, pushes
 * its outputs and returns the new stack pointer, or null after an error the
 * program cannot go on from. */
#include "w5module.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

static U1 *stack_corrupt(const char *name)
{
    printf("%s: ERROR: stack corrupt!\n", name);
    return 0;
}

/* Inputs: A array of 64-bit integers, I count.
 * Outputs: I sum, D mean (0.0 for count 0). */
W5_EXPORT U1 *sum_and_mean(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    S8 array, count, sum = 0;
    sp = stpopi((U1 *)&count, sp, sp_top);
    if (!sp) return stack_corrupt("sum_and_mean");
    sp = stpopi((U1 *)&array, sp, sp_top);
    if (!sp) return stack_corrupt("sum_and_mean");
    if (count < 0) {
        printf("sum_and_mean: ERROR: negative count: %lli!\n", (long long)count);
        return 0;
    }
    for (S8 i = 0; i < count; i++) {
        S8 value;
        memcpy(&value, data + array + i * 8, 8);
        sum += value;
    }
    sp = stpushi(sum, sp, sp_bottom);
    if (!sp) return stack_corrupt("sum_and_mean");
    sp = stpushd(count > 0 ? (F8)sum / (F8)count : 0.0, sp, sp_bottom);
    if (!sp) return stack_corrupt("sum_and_mean");
    return sp;
}

/* Input: A string; turns its letters into capitals in place. */
W5_EXPORT U1 *upper_string(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    S8 offset;
    (void)sp_bottom;
    sp = stpopi((U1 *)&offset, sp, sp_top);
    if (!sp) return stack_corrupt("upper_string");
    for (U1 *c = data + offset; *c; c++) *c = (U1)toupper(*c);
    return sp;
}
