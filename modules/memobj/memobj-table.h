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

// The slot memind, or null after printing "<function>: ERROR: memind index out of range!".
mem_slot *slot_in_range(const char *function, S8 memind);

// False after printing "<function>: ERROR: ind index out of range!" when ind is
// not an element of the slot.
bool element_in_range(const char *function, const mem_slot *slot, S8 ind);

// Releases a string element's text; the element keeps its type.
void release_text(mem_element *e);

// Prints "<function>: ERROR: stack corrupt!".
void print_stack_corrupt(const char *function);

#endif
