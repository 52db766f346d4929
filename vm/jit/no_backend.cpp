// The native-code mode on hosts without a backend: -J runs the interpreter.
#include "vm/jit/native_code.h"

#include <cstdio>

U1 native_code_requested = 0;
U1 native_code_dump = 0;
bool native_code_places = false;

const char *native_code_backend()
{
    return nullptr;
}

// Called once per run, when CPU 0 starts.
bool compile_native_code()
{
    std::fprintf(stderr, "warning: -J: built without a native-code backend (Debian: libasmjit-dev), "
                         "the interpreter runs\n");
    return false;
}

bool native_code_ready()
{
    return false;
}

S8 native_code_position(const void *)
{
    return -1;
}

void run_native_code(cpu_state &) {}

native_compile_cost last_native_compile_cost()
{
    return {};
}

void release_native_code() {}
