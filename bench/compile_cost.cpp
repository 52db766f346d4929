// w5vm-compile-cost: the time that -J spends compiling a program's code.
// Usage: w5vm-compile-cost PROGRAM [ROUNDS]
// Loads PROGRAM (without ".w5obj") as w5vm does, compiles its code ROUNDS
// times (default 20) and prints the number of instructions, the fastest
// compilation in milliseconds, the bytes of machine code and the compiler's
// steps (see native_code.h).
#include "format/code.h"
#include "vm/core.h"
#include "vm/jit/native_code.h"
#include "vm/state.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: w5vm-compile-cost PROGRAM [ROUNDS]\n");
        return 1;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    silent_run = 1;
    if (vm_load(argv[1]) != 0) return 1;
    S8 instructions = 0;
    for ([[maybe_unused]] S8 i : code_walk(code, code_size)) instructions++;
    double best = 0;
    for (int r = 0; r < rounds; r++) {
        auto start = std::chrono::steady_clock::now();
        bool compiled = compile_native_code();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        release_native_code();
        if (!compiled) {
            std::fprintf(stderr, "w5vm-compile-cost: this host has no native-code backend\n");
            vm_release();
            return 1;
        }
        if (r == 0 || took.count() < best) best = took.count();
    }
    native_compile_cost cost = last_native_compile_cost();
    std::printf("%lld %.4f %llu %llu\n", static_cast<long long>(instructions), best,
                static_cast<unsigned long long>(cost.machine_code_bytes), static_cast<unsigned long long>(cost.steps));
    vm_release();
    return 0;
}
