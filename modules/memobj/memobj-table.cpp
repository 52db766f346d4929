/*
 * Holds the object table and its range checks: callers look up the slot first and the element
 * second, and an earlier failure yields null without another message.
 */
#include "memobj-table.h"

#include <cstdlib>

mem_slot *mem = nullptr;
S8 memmax = 0;
S8 mem_touched = 0;

mem_slot *slot_in_range(w5_call *call, S8 memind)
{
    if (call->failed) return nullptr;
    if (memind >= 0 && memind < memmax) return &mem[memind];
    w5_error(call, "%s: ERROR: memind index out of range!", call->name);
    return nullptr;
}

bool element_in_range(w5_call *call, const mem_slot *slot, S8 ind)
{
    if (ind >= 0 && ind < slot->count) return true;
    w5_error(call, "%s: ERROR: ind index out of range!", call->name);
    return false;
}

void release_text(mem_element *e)
{
    // Numbers share the union with the pointer, so their bits must not reach free.
    if (e->type != ELEMENT_STRING) return;
    std::free(e->value.s);
    e->value.s = nullptr;
    e->size = 0;
}
