// w5db built without a JSON library has no debug adapter.
#include "debugger/debug_adapter.h"

#include <cstdio>

int run_debug_adapter(int, char **)
{
    std::fprintf(stderr, "w5db: this build has no debug adapter (--dap needs Debian's nlohmann-json3-dev at build time)\n");
    return 1;
}
