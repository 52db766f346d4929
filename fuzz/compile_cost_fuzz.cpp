// Fuzz target: the native-code compiler's work is linear in the program. The
// input is a repeat count (its first byte) and a pattern of instructions as
// the assembler writes them; the program is the pattern repeated k and then
// 2k times. A label field of the pattern names one of the pattern's
// instructions (its value modulo their number, above the two low bits) in
// the same copy, the first, the next or the last copy (the two low bits), so
// that jumps and calls run forward and backward across the whole program.
// Compiling the larger program must take at most twice the steps of the
// smaller one plus a constant (4096 and 64 per instruction of the pattern:
// the looks ahead of a compare, at most 48 instructions each, end early in
// the last copies, at the end of the code) and stay within the compiler's
// bound of
// steps per code byte, and make at most a fixed number of bytes of machine
// code per code byte (the register map, and with it the size of a template,
// may differ between the two programs, so that the machine code need not
// double exactly); anything else is a finding.
#include "format/object_file.h"
#include "format/opcodes.h"
#include "fuzz/fuzzed_program.h"
#include "fuzz/vm_setup.h"
#include "vm/core.h"
#include "vm/jit/native_code.h"
#include "vm/state.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t longest_pattern = 512;
// More than any template makes: a service call saves and reloads every slot
// (under 100 bytes per code byte), a leaf subroutine taken in brings at most
// 32 instructions.
constexpr U8 machine_code_per_code_byte = 512;

struct pattern_instruction {
    size_t offset;  // in the pattern
    S8 label_field; // offset of its label field in the instruction, or 0
};

// The whole instructions at the start of the pattern.
std::vector<pattern_instruction> split_pattern(const uint8_t *bytes, size_t size)
{
    std::vector<pattern_instruction> instructions;
    size_t at = 0;
    while (at < size && bytes[at] < OPCODE_COUNT && at + static_cast<size_t>(instruction_length[bytes[at]]) <= size) {
        instructions.push_back({at, label_field(bytes[at])});
        at += static_cast<size_t>(instruction_length[bytes[at]]);
    }
    return instructions;
}

U8 read_field(const uint8_t *at)
{
    U8 v = 0;
    for (int k = 0; k < 8; k++) v = v << 8 | at[k];
    return v;
}

void write_field(uint8_t *at, U8 v)
{
    for (int k = 7; k >= 0; k--, v >>= 8) at[k] = static_cast<uint8_t>(v);
}

// The code of copies copies of the pattern with its label fields resolved.
std::vector<uint8_t> repeated_code(const uint8_t *pattern, const std::vector<pattern_instruction> &instructions, size_t copies)
{
    size_t length = instructions.back().offset + static_cast<size_t>(instruction_length[pattern[instructions.back().offset]]);
    std::vector<uint8_t> code(length * copies);
    for (size_t copy = 0; copy < copies; copy++) {
        uint8_t *base = code.data() + copy * length;
        std::copy(pattern, pattern + length, base);
        for (const pattern_instruction &in : instructions) {
            if (in.label_field == 0) continue;
            uint8_t *field = base + in.offset + static_cast<size_t>(in.label_field);
            U8 value = read_field(field);
            size_t target_copy = value % 4 == 0 ? copy : value % 4 == 1 ? 0 : value % 4 == 2 ? copy + 1 : copies - 1;
            size_t target = target_copy * length + instructions[(value / 4) % instructions.size()].offset;
            if (target_copy == copies) target = code.size();
            write_field(field, static_cast<U8>(object_code_start) + target);
        }
    }
    return code;
}

struct compiled {
    bool ok;
    S8 code_bytes;
    native_compile_cost cost;
};

compiled compile(const std::vector<uint8_t> &code)
{
    const char *name = write_fuzzed_program(code.data(), code.size());
    compiled result{false, 0, {}};
    if (vm_load(name) == 0) {
        result.ok = compile_native_code();
        result.code_bytes = code_size;
        result.cost = last_native_compile_cost();
    }
    release_native_code();
    vm_release();
    return result;
}

[[noreturn]] void finding(const char *what, const compiled &small, const compiled &large)
{
    std::fprintf(stderr,
                 "compile work not linear: %s\n  %lld code bytes: %llu steps, %llu bytes of machine code\n"
                 "  %lld code bytes: %llu steps, %llu bytes of machine code\n",
                 what, static_cast<long long>(small.code_bytes), static_cast<unsigned long long>(small.cost.steps),
                 static_cast<unsigned long long>(small.cost.machine_code_bytes), static_cast<long long>(large.code_bytes),
                 static_cast<unsigned long long>(large.cost.steps),
                 static_cast<unsigned long long>(large.cost.machine_code_bytes));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    set_up_fuzz_vm();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 2 || size > longest_pattern + 1) return 0;
    size_t copies = 16 + 4 * static_cast<size_t>(bytes[0]);
    std::vector<pattern_instruction> instructions = split_pattern(bytes + 1, size - 1);
    if (instructions.empty()) return 0;
    compiled small = compile(repeated_code(bytes + 1, instructions, copies));
    compiled large = compile(repeated_code(bytes + 1, instructions, 2 * copies));
    if (!small.ok || !large.ok) return 0;
    for (const compiled *c : {&small, &large})
        if (c->cost.steps > native_compile_steps_per_code_byte * static_cast<U8>(c->code_bytes))
            finding("more steps than the bound per code byte", small, large);
    if (large.cost.steps > 2 * small.cost.steps + 4096 + 64 * instructions.size())
        finding("steps grow faster than the code", small, large);
    for (const compiled *c : {&small, &large})
        if (c->cost.machine_code_bytes > machine_code_per_code_byte * static_cast<U8>(c->code_bytes) + 4096)
            finding("more machine code than the bound per code byte", small, large);
    return 0;
}
