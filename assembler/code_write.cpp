/*
 * Moves bytes between values and the code buffer; callers must have checked that the position and
 * width fit.
 */
#include "assembler/asm_state.h"
#include "assembler/code_write.h"

void write_code_byte(S8 pos, S8 value)
{
    code[pos] = static_cast<U1>(value);
}

void write_code_quadword(S8 pos, S8 value)
{
    uint64_t v = static_cast<uint64_t>(value);
    // Fills from the last byte backwards: 43 becomes seven zero bytes and 2B.
    for (S8 i = 7; i >= 0; i--) {
        code[pos + i] = static_cast<U1>(v);
        v >>= 8;
    }
}

S8 read_code_quadword(S8 pos)
{
    uint64_t v = 0;
    for (S8 i = 0; i < 8; i++) v = (v << 8) | code[pos + i];
    return static_cast<S8>(v);
}
