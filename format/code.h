// Reading loaded code memory: the operands of an instruction by opcode and
// argument number, the label an instruction names, the walk over the
// instructions from the code start, and the highest address an access of a
// given width may use. Code memory holds the instructions as the loader left
// them: opcode bytes and 1-byte arguments as in the file, 8-byte arguments in
// host order.
#ifndef W5_CODE_H
#define W5_CODE_H

#include "format/object_file.h"
#include "format/opcodes.h"
#include "w5types.h"

#include <cstdint>
#include <cstring>

// The byte of argument k (from 1) of the instruction at p: a register number
// or a byte value.
inline U1 operand_byte(const U1 *code, S8 p, int k)
{
    return code[p + instruction_operand.at[code[p]][k]];
}

// The 8-byte argument k (from 1) of the instruction at p: an address, an
// offset or a code position.
inline S8 operand_word(const U1 *code, S8 p, int k)
{
    S8 v;
    std::memcpy(&v, code + p + instruction_operand.at[code[p]][k], 8);
    return v;
}

// The same for code that knows the opcode at p when it is compiled.
template <U1 op, int k>
inline U1 operand_byte(const U1 *code, S8 p)
{
    constexpr S8 at = instruction_operand.at[op][k];
    return code[p + at];
}

template <U1 op, int k>
inline S8 operand_word(const U1 *code, S8 p)
{
    constexpr S8 at = instruction_operand.at[op][k];
    S8 v;
    std::memcpy(&v, code + p + at, 8);
    return v;
}

// The code position that the label field of the instruction at p names; only
// for instructions with a label field (label_field(code[p]) != 0).
inline S8 label_target(const U1 *code, S8 p)
{
    S8 v;
    std::memcpy(&v, code + p + label_field(code[p]), 8);
    return v;
}

// The position of the call instruction that returns to ret: one that ends
// there and begins an instruction (starts[p] != 0), or -1.
inline S8 call_returning_to(const U1 *code, const U1 *starts, S8 size, S8 ret)
{
    for (int op = 0; op < OPCODE_COUNT; op++) {
        if (instruction_fact.effect[op] != EFFECT_CALL) continue;
        S8 p = ret - instruction_length[op];
        if (p >= 0 && p < size && starts[p] != 0 && code[p] == op) return p;
    }
    return -1;
}

// An access of width bytes at address A lies in a data memory of memory_size
// bytes when A < access_limit(memory_size, width).
constexpr uint64_t access_limit(S8 memory_size, S8 width)
{
    return memory_size >= width ? static_cast<uint64_t>(memory_size - width + 1) : 0;
}

// The positions on the chain of instruction lengths from the code start while
// below size: for (S8 p : code_walk(code, size)). A byte that is no opcode is
// the last position visited; the caller decides what it means.
struct code_walk {
    const U1 *code;
    S8 size;

    struct end_marker {};
    struct iterator {
        const U1 *code;
        S8 size;
        S8 at;
        S8 operator*() const { return at; }
        iterator &operator++()
        {
            U1 length = instruction_length[code[at]];
            at = length == 0 ? size : at + length;
            return *this;
        }
        bool operator!=(end_marker) const { return at < size; }
    };

    code_walk(const U1 *code_memory, S8 code_size) : code(code_memory), size(code_size) {}
    iterator begin() const { return {code, size, object_code_start}; }
    end_marker end() const { return {}; }
};

#endif
