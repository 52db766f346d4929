// Fuzz target: the interpreter running fuzzed code. The input is the code
// section of an object file (instructions as the assembler writes them); the
// harness wraps it in an object file with one byte variable, loads it with the
// real loader and runs CPU 0 on this thread under an instruction budget.
// Services that wait or load native code are left out: modules, sleeping,
// console input, and starting and joining CPUs (a join sleeps between its
// looks at the other CPUs, so a loop of joins outlasts any budget).
#include "fuzz/scratch_dir.h"
#include "lib-func/data_info.h"
#include "format/opcodes.h"
#include "vm/core.h"
#include "vm/fuzz_budget.h"
#include "vm/state.h"

#include <cstdlib>
#include <cstring>
#include <vector>

S8 fuzz_budget;

namespace {
constexpr S8 instructions_per_input = 100000;
constexpr S8 fuzz_stack_size = 1024;
constexpr S8 fuzz_cpus = 2;

// The variable of every fuzzed program: a format, a text and free bytes.
constexpr char variable_text[] = "%lli\n\0text\0%.3lf\n\0";
constexpr S8 variable_size = 256;

void put_s8(std::vector<U1> &out, S8 v)
{
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<U1>(static_cast<uint64_t>(v) >> shift));
}

std::vector<U1> object_file(const uint8_t *code_bytes, size_t size)
{
    std::vector<U1> out;
    put_s8(out, object_magic);
    put_s8(out, 16 + static_cast<S8>(size));
    out.insert(out.end(), code_bytes, code_bytes + size);
    for (char c : {'i', 'n', 'f', 'o'}) out.push_back(static_cast<U1>(c));
    out.push_back(BYTE);
    put_s8(out, variable_size);
    for (char c : {'d', 'a', 't', 'a'}) out.push_back(static_cast<U1>(c));
    put_s8(out, variable_size);
    std::vector<U1> value(variable_size, 0);
    std::memcpy(value.data(), variable_text, sizeof variable_text);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

bool excluded_service(U1 op, U1 function)
{
    if (op == OP_intr0) return function <= 3 || (function >= 8 && function <= 11);
    return op == OP_intr1 && function <= 1;
}

bool runnable()
{
    for (S8 i = 16; i < code_size; i++)
        if (code_starts[i] && excluded_service(code[i], code[i + 1])) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_scratch_dir();
    silent_run = 1;
    stack_size = fuzz_stack_size;
    max_cpu = fuzz_cpus;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    std::vector<U1> file = object_file(bytes, size);
    write_scratch_file("input.w5obj", file.data(), file.size());
    static const std::string name = scratch_path("input");
    if (vm_load(name.c_str()) == 0 && runnable()) {
        fuzz_budget = instructions_per_input;
        vm_run_cpu0();
    }
    vm_release();
    return 0;
}
