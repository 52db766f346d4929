#include "memobj-table.h"

#include <cstdio>
#include <cstdlib>

mem_slot *mem = nullptr;
S8 memmax = 0;

mem_slot *slot_in_range(const char *function, S8 memind)
{
    if (memind >= 0 && memind < memmax) return &mem[memind];
    std::printf("%s: ERROR: memind index out of range!\n", function);
    return nullptr;
}

bool element_in_range(const char *function, const mem_slot *slot, S8 ind)
{
    if (ind >= 0 && ind < slot->count) return true;
    std::printf("%s: ERROR: ind index out of range!\n", function);
    return false;
}

void release_text(mem_element *e)
{
    if (e->type != ELEMENT_STRING) return;
    std::free(e->value.s);
    e->value.s = nullptr;
    e->size = 0;
}

void print_stack_corrupt(const char *function)
{
    std::printf("%s: ERROR: stack corrupt!\n", function);
}
