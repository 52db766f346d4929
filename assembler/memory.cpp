/*
 * Manages the two buffers a program is assembled into. alloc_memory comes first, sized by the
 * current limits, then reserve_headers, which sets both write positions behind the headers.
 */
#include "assembler/memory.h"

#include "assembler/asm_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

S2 alloc_memory()
{
    code = static_cast<U1 *>(std::calloc(static_cast<size_t>(max_code_size), 1));
    if (code == nullptr) {
        std::printf("ERROR: can't allocate code memory!\n");
        return 1;
    }
    data = static_cast<U1 *>(std::calloc(static_cast<size_t>(max_data_size), 1));
    if (data == nullptr) {
        std::printf("ERROR: can't allocate data memory!\n");
        free_memory();
        return 1;
    }
    return 0;
}

void free_memory()
{
    std::free(code);
    std::free(data);
    // Freeing a null pointer does nothing, so calling this twice does no harm.
    code = nullptr;
    data = nullptr;
}

void reserve_headers()
{
    std::memset(code, 0, code_header_size);
    code_ind = code_header_size;
    std::memset(data, 0, data_header_size);
    data_ind = data_header_size;
}
