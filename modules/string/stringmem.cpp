// Reading and searching string memory: text whose fields are separated by a
// separator character.
#include "modules/string/string_module.h"

#include <cstring>

W5_EXPORT U1 *stringmem_to_string(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 memory, destination, start, end, destination_size, separator;
    if (!pop_ints(st, separator, destination_size, end, start, destination, memory))
        return stack_corrupt("stringmem_to_string");
    // Without room for the terminator nothing can be written.
    if (destination_size < 1) return module_error("stringmem_to_string", "destination array overflow!");
    U1 *out = data + destination;
    const U1 *in = data + memory;
    std::memset(out, 0, static_cast<size_t>(destination_size));
    S8 i = start, j = 0;
    while (i < end && j < destination_size - 1) {
        U1 c = in[i];
        if (c == separator) break;
        out[j++] = c;
        i++;
    }
    out[j] = 0;
    if (!push_int(st, i)) return stack_corrupt("stringmem_to_string");
    return st.sp;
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

W5_EXPORT U1 *stringmem_search_string(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 memory, pattern, unused_third, end, unused_fifth;
    if (!pop_ints(st, unused_fifth, end, unused_third, pattern, memory)) return stack_corrupt("stringmem_search_string");
    S8 n = bounded_length(data + pattern, 256);
    if (n < 0) return module_error("stringmem_search_string", "source string overflow!");
    S8 position = find_in_memory(data + memory, end, data + pattern, n);
    if (position >= 0) std::printf("stringmem_search_string: found string at pos: %lli\n", static_cast<long long>(position));
    if (!push_int(st, position)) return stack_corrupt("stringmem_search_string");
    return st.sp;
}
