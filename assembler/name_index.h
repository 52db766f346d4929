// Fixed-size hash index from a name to the first table entry bearing it, so
// that look-ups keep first-match meaning without scanning the table.
#ifndef W5ASM_NAME_INDEX_H
#define W5ASM_NAME_INDEX_H

#include "w5types.h"

#include <cstring>

// SLOTS is a power of two, at least twice the capacity of the indexed table.
template <S4 SLOTS>
struct name_index {
    static_assert((SLOTS & (SLOTS - 1)) == 0);
    S4 slot[SLOTS];   // entry index + 1; 0 marks a free slot
};

inline uint32_t name_hash(const U1 *name)
{
    uint32_t h = 2166136261u;
    for (; *name; name++) h = (h ^ *name) * 16777619u;
    return h;
}

// Index of the first entry named name, or -1. name_of(i) gives entry i's name.
template <S4 SLOTS, typename NameOf>
S8 name_index_find(const name_index<SLOTS> &index, const U1 *name, NameOf name_of)
{
    for (uint32_t s = name_hash(name) & (SLOTS - 1);; s = (s + 1) & (SLOTS - 1)) {
        S4 entry = index.slot[s] - 1;
        if (entry < 0) return -1;
        if (std::strcmp(reinterpret_cast<const char *>(name_of(entry)), reinterpret_cast<const char *>(name)) == 0) return entry;
    }
}

// Records entry under its name unless an earlier entry already bears it.
template <S4 SLOTS, typename NameOf>
void name_index_add(name_index<SLOTS> &index, S8 entry, NameOf name_of)
{
    const U1 *name = name_of(entry);
    for (uint32_t s = name_hash(name) & (SLOTS - 1);; s = (s + 1) & (SLOTS - 1)) {
        S4 other = index.slot[s] - 1;
        if (other < 0) {
            index.slot[s] = static_cast<S4>(entry + 1);
            return;
        }
        if (std::strcmp(reinterpret_cast<const char *>(name_of(other)), reinterpret_cast<const char *>(name)) == 0) return;
    }
}

#endif
