// Strings moved into and out of arrays of fixed-size string slots.
#include "modules/string/string_module.h"

#include <cstring>

// Offset of slot index inside an array of array_size bytes made of slots of
// element_size bytes, or -1 when the slot does not lie wholly inside it. A
// slot size below 1 is refused by slot_string_length.
static S8 slot_offset(S8 index, S8 element_size, S8 array_size)
{
    S8 start, end;
    if (__builtin_mul_overflow(index, element_size, &start) || start < 0) return -1;
    if (__builtin_add_overflow(start, element_size, &end)) return -1;
    return end > array_size ? -1 : start;
}

// The most characters a string in a slot of element_size bytes may have:
// room for its terminator, and no more than max_string_len; -1 for a slot
// without room.
static S8 slot_limit(S8 element_size)
{
    if (element_size < 1) return -1;
    return element_size - 1 < max_string_len ? element_size - 1 : max_string_len;
}

// Length of the string at s when it has at most limit characters, else -1.
static S8 slot_string_length(const U1 *s, S8 limit)
{
    if (limit < 0) return -1;
    S8 len = static_cast<S8>(strnlen(reinterpret_cast<const char *>(s), static_cast<size_t>(limit) + 1));
    return len > limit ? -1 : len;
}

// The string at offset of which at most limit characters and one byte more
// are read; a negative limit reads nothing.
static const U1 *slot_string(w5_call *call, S8 offset, S8 limit)
{
    if (limit < 0) return call->failed ? nullptr : call->data;
    return reinterpret_cast<const U1 *>(w5_string_upto(call, offset, limit));
}

W5_FUNCTION(string_string_to_array)
{
    S8 source, array, index, element_size, array_size;
    if (!pop_ints(call, array_size, element_size, index, array, source)) return nullptr;
    const S8 limit = slot_limit(element_size);
    const U1 *from = slot_string(call, source, limit);
    if (from == nullptr) return nullptr;
    S8 len = slot_string_length(from, limit);
    if (len < 0) return module_error(call, "source string overflow!");
    S8 slot = slot_offset(index, element_size, array_size);
    if (slot < 0) return module_error(call, "destination array overflow!");
    U1 *to = w5_bytes(call, w5_add_offset(array, slot), len + 1);
    if (to == nullptr) return nullptr;
    std::memmove(to, from, static_cast<size_t>(len) + 1);
    return w5_result(call);
}

W5_FUNCTION(string_array_to_string)
{
    S8 array, destination, index, element_size, array_size;
    if (!pop_ints(call, array_size, element_size, index, destination, array)) return nullptr;
    S8 slot = slot_offset(index, element_size, array_size);
    if (slot < 0) return module_error(call, "source array overflow!");
    const S8 limit = slot_limit(element_size);
    const U1 *from = slot_string(call, w5_add_offset(array, slot), limit);
    if (from == nullptr) return nullptr;
    S8 len = slot_string_length(from, limit);
    if (len < 0) return module_error(call, "source string overflow!");
    U1 *to = w5_bytes(call, destination, len + 1);
    if (to == nullptr) return nullptr;
    std::memmove(to, from, static_cast<size_t>(len) + 1);
    return w5_result(call);
}
