// 64-bit FNV-1a: the checksum that ties a debug file to its object file and
// guards the debug file's own bytes.
#ifndef W5_CHECKSUM_H
#define W5_CHECKSUM_H

#include "w5types.h"

#include <cstddef>

constexpr U8 fnv1a_start = 14695981039346656037ull;

// Continues a checksum over further bytes; start with fnv1a_start.
constexpr U8 fnv1a_add(U8 hash, const U1 *bytes, size_t size)
{
    for (size_t i = 0; i < size; i++) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

#endif
