// Reading and searching string memory: text whose fields are separated by a
// separator character.
#include "modules/string/string_module.h"

#include <cstdint>
#include <cstring>

W5_FUNCTION(stringmem_to_string)
{
    S8 memory, destination, start, end, destination_size, separator;
    if (!pop_ints(call, separator, destination_size, end, start, destination, memory)) return nullptr;
    // Without room for the terminator nothing can be written.
    if (destination_size < 1) return module_error(call, "destination array overflow!");
    U1 *out = w5_bytes(call, destination, destination_size);
    // The field is read from start on and ends at end at the latest.
    S8 length;
    if (__builtin_sub_overflow(end, start, &length)) length = INT64_MAX;
    const U1 *in = start < end ? w5_bytes(call, w5_add_offset(memory, start), length) : call->data;
    if (out == nullptr || in == nullptr) return nullptr;
    std::memset(out, 0, static_cast<size_t>(destination_size));
    S8 i = start, j = 0;
    while (i < end && j < destination_size - 1) {
        U1 c = in[i - start];
        if (c == separator) break;
        out[j++] = c;
        i++;
    }
    out[j] = 0;
    w5_push_int(call, i);
    return w5_result(call);
}

// Start of the first occurrence of the n bytes of pattern within the first
// end bytes of memory, or -1.
static S8 find_in_memory(const U1 *memory, S8 end, const U1 *pattern, S8 n)
{
    for (S8 p = 0; p < end && p + n <= end; p++) {
        if (std::memcmp(memory + p, pattern, static_cast<size_t>(n)) == 0) return p;
    }
    return -1;
}

W5_FUNCTION(stringmem_search_string)
{
    S8 memory, pattern, unused_third, end, unused_fifth;
    if (!pop_ints(call, unused_fifth, end, unused_third, pattern, memory)) return nullptr;
    const U1 *part = reinterpret_cast<const U1 *>(w5_string_upto(call, pattern, 256));
    if (part == nullptr) return nullptr;
    S8 n = bounded_length(part, 256);
    if (n < 0) return module_error(call, "source string overflow!");
    // The end bytes of memory are searched when the pattern has any bytes to compare.
    const U1 *in = n > 0 && n <= end ? w5_bytes(call, memory, end) : call->data;
    if (in == nullptr) return nullptr;
    S8 position = find_in_memory(in, end, part, n);
    if (position >= 0) std::printf("stringmem_search_string: found string at pos: %lli\n", static_cast<long long>(position));
    w5_push_int(call, position);
    return w5_result(call);
}
