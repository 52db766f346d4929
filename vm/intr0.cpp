// Interrupt 0: system services.
#include "vm/cpu.h"
#include "vm/state.h"

#include <cstdio>

namespace {
// Ends the CPU on the program's request with the given return code.
bool end_program(cpu_state &cpu, S8 code)
{
    if (!silent_run) std::printf("EXIT\n");
    retcode = code;
    cpu.exit_value = code;
    return false;
}
} // namespace

bool intr0(cpu_state &cpu, U1 n, U1 a, U1 /*b*/, U1 /*c*/)
{
    switch (n) {
    case 4: std::printf("%lli", static_cast<long long>(cpu.regi[a])); return true;
    case 5: std::printf("%.10lf", cpu.regd[a]); return true;
    case 6: {
        // TODO(services): bounded read of the string inside data memory.
        std::printf("%s", reinterpret_cast<const char *>(data + cpu.regi[a]));
        return true;
    }
    case 7: std::printf("\n"); return true;
    case 255: return end_program(cpu, cpu.regi[a]);
    default: {
        char message[64];
        std::snprintf(message, sizeof message, "FATAL ERROR: INTR0: %lli does not exist!", static_cast<long long>(n));
        cpu_fatal(cpu, message);
        return false;
    }
    }
}
