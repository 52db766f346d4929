// The instructions of code memory numbered 0, 1, 2, ... along the chain of
// lengths, and a position's number found in constant time with about one
// byte per code byte: for each 64-byte block the number of the first
// instruction that starts in it, and for each position the distance of its
// instruction's number from that one. The position after the last
// instruction gets the number count. The compiler's tables are indexed by
// these numbers, so they grow with the instructions, not with the bytes.
#ifndef W5VM_JIT_CODE_INDEX_H
#define W5VM_JIT_CODE_INDEX_H

#include "w5types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct code_index {
    static constexpr U1 no_instruction = 0xFF;  // step of a position where no instruction starts
    static constexpr int block_bits = 6;
    std::vector<uint32_t> block_first;  // per block of 64 positions
    std::vector<U1> step;               // per position up to the size
    uint32_t count = 0;                 // instructions
};

// Numbers the instructions from the code start to size; false when the code
// is too large to number in 32 bits. work counts the steps taken.
bool build_code_index(code_index &index, const U1 *code, S8 size, U8 &work);

// The number of the instruction at position p, which must start one (or be the size).
inline uint32_t instruction_number(const code_index &index, S8 p)
{
    return index.block_first[static_cast<size_t>(p) >> code_index::block_bits] + index.step[static_cast<size_t>(p)];
}

inline bool starts_instruction(const code_index &index, S8 p)
{
    return index.step[static_cast<size_t>(p)] != code_index::no_instruction;
}

#endif
