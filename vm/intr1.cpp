// Interrupt 1: CPU cores and threads.
#include "vm/cpu.h"
#include "vm/state.h"

#include <cstdio>

bool intr1(cpu_state &cpu, U1 n, U1 /*a*/)
{
    char message[64];
    std::snprintf(message, sizeof message, "FATAL ERROR: INTR1: %lli does not exist!", static_cast<long long>(n));
    cpu_fatal(cpu, message);
    return false;
}
