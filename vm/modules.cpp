// The module table over the platform's dynamic loader.
#include "vm/modules.h"

#include <cstdio>

module modules[module_slots];
S8 modules_ind = -1;

void init_modules()
{
    for (auto &m : modules) m.name[0] = 0;
}

S2 load_module(const U1 *name, S8 /*ind*/)
{
    std::printf("error load module %s.so!\n", reinterpret_cast<const char *>(name));
    return 1;
}

S2 set_module_func(S8 /*ind*/, S8 /*func_ind*/, const U1 * /*func_name*/)
{
    return 1;
}

U1 *call_module_func(S8 /*ind*/, S8 /*func_ind*/, U1 * /*sp*/, U1 * /*sp_top*/, U1 * /*sp_bottom*/, U1 * /*data*/)
{
    return nullptr;
}

void free_module(S8 /*ind*/) {}

void free_modules() {}
