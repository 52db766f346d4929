/* A module of one's own, written in C against the module header only.
 * Built into mymodule.so by kilnmake (see kilnmake.txt) and loaded by
 * usermodule.w5asm. Each function pops its inputs last pushed first, pushes
 * its outputs and returns the new stack pointer, or null after an error the
 * program cannot go on from; the helpers of w5module.h print the message of
 * a refused pop or push and of an array or string outside data memory. */
#include "w5module.h"

#include <ctype.h>
#include <string.h>

/* Inputs: A array of 64-bit integers, I count.
 * Outputs: I sum, D mean (0.0 for count 0). */
W5_FUNCTION(sum_and_mean)
{
    S8 count = w5_pop_int(call);
    S8 array = w5_pop_int(call);
    if (call->failed) return 0;
    if (count < 0) return w5_error(call, "sum_and_mean: ERROR: negative count: %lli!", (long long)count);
    /* Counts beyond any data memory stay out of range without overflowing. */
    const U1 *values = w5_bytes(call, array, count < INT64_MAX / 8 ? count * 8 : INT64_MAX);
    if (!values) return 0;
    S8 sum = 0;
    for (S8 i = 0; i < count; i++) {
        S8 value;
        memcpy(&value, values + i * 8, 8);
        sum += value;
    }
    w5_push_int(call, sum);
    w5_push_double(call, count > 0 ? (F8)sum / (F8)count : 0.0);
    return w5_result(call);
}

/* Input: A string; turns its letters into capitals in place. */
W5_FUNCTION(upper_string)
{
    char *s = w5_string(call, w5_pop_int(call));
    if (!s) return 0;
    for (; *s; s++) *s = (char)toupper((unsigned char)*s);
    return w5_result(call);
}

/* Inputs: D a, D b, D t. Output: D a + (b - a) * t. A function of doubles
 * and integers that cannot fail is written as a plain C function; compiled
 * code (w5vm -J) then calls it without the stack helpers. */
W5_DIRECT3(F8, lerp, F8, a, F8, b, F8, t) { return a + (b - a) * t; }
