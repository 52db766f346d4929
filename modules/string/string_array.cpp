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

// Length of the string at s when it fits into a slot of element_size bytes
// with its terminator and has at most max_string_len characters, else -1.
static S8 slot_string_length(const U1 *s, S8 element_size)
{
    S8 limit = element_size - 1 < max_string_len ? element_size - 1 : max_string_len;
    if (limit < 0) return -1;
    S8 len = static_cast<S8>(strnlen(reinterpret_cast<const char *>(s), static_cast<size_t>(limit) + 1));
    return len > limit ? -1 : len;
}

W5_EXPORT U1 *string_string_to_array(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 source, array, index, element_size, array_size;
    if (!pop_ints(st, array_size, element_size, index, array, source)) return stack_corrupt("string_string_to_array");
    S8 len = slot_string_length(data + source, element_size);
    if (len < 0) return module_error("string_string_to_array", "source string overflow!");
    S8 slot = slot_offset(index, element_size, array_size);
    if (slot < 0) return module_error("string_string_to_array", "destination array overflow!");
    std::memmove(data + array + slot, data + source, static_cast<size_t>(len) + 1);
    return st.sp;
}

W5_EXPORT U1 *string_array_to_string(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 array, destination, index, element_size, array_size;
    if (!pop_ints(st, array_size, element_size, index, destination, array)) return stack_corrupt("string_array_to_string");
    S8 slot = slot_offset(index, element_size, array_size);
    if (slot < 0) return module_error("string_array_to_string", "source array overflow!");
    S8 len = slot_string_length(data + array + slot, element_size);
    if (len < 0) return module_error("string_array_to_string", "source string overflow!");
    std::memmove(data + destination, data + array + slot, static_cast<size_t>(len) + 1);
    return st.sp;
}
