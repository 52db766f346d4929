/*
 * Checks offsets and lengths against data_mem_size for services.
 */
#include "vm/data_string.h"

#include "vm/state.h"

#include <cstring>

bool data_range_fits(S8 offset, S8 length)
{
    // Subtracting avoids the overflow that offset + length could give; length 0 at offset
    // data_mem_size fits.
    return offset >= 0 && length >= 0 && offset <= data_mem_size && length <= data_mem_size - offset;
}

const char *data_string(S8 offset)
{
    if (offset < 0 || offset >= data_mem_size) return nullptr;
    const U1 *start = data + offset;
    if (!std::memchr(start, 0, static_cast<size_t>(data_mem_size - offset))) return nullptr;
    return reinterpret_cast<const char *>(start);
}
