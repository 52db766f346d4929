// Slot table of the object memory module and its range checks.
#ifndef W5_MEMOBJ_TABLE_H
#define W5_MEMOBJ_TABLE_H

#include "w5module.h"


enum : U1 { ELEMENT_INT = 0, ELEMENT_DOUBLE = 1, ELEMENT_STRING = 2 };

struct mem_element {
    union {
        S8 i;
        F8 d;
        U1 *s;   // text owned by the module
    } value;
    U1 type;
    S8 size;     // bytes allocated for a string's text, else 0
};

struct mem_slot {
    U1 used;
    S8 count;
    mem_element *elements;
};

extern mem_slot *mem;
extern S8 memmax;
// One past the highest slot ever allocated in the current table: the slots
// from here on were never touched (a large table is mapped lazily, and the
// release at unload must not touch every slot of it).
extern S8 mem_touched;

// The slot memind, or null after printing "<function>: ERROR: memind index
// out of range!" (or when the call failed before).
mem_slot *slot_in_range(w5_call *call, S8 memind);

// False after printing "<function>: ERROR: ind index out of range!" when ind is
// not an element of the slot.
bool element_in_range(w5_call *call, const mem_slot *slot, S8 ind);

// Releases a string element's text; the element keeps its type.
void release_text(mem_element *e);

#endif
