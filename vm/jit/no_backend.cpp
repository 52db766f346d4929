// The native-code mode on hosts without a backend: -J runs the interpreter.
#include "vm/jit/native_code.h"

U1 native_code_requested = 0;

bool compile_native_code()
{
    return false;
}

bool native_code_ready()
{
    return false;
}

void run_native_code(cpu_state &) {}

native_compile_cost last_native_compile_cost()
{
    return {};
}

void release_native_code() {}
