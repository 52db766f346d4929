#include "assembler/memory.h"

#include "assembler/asm_state.h"
#include "assembler/diagnostics.h"

#include <cstdlib>
#include <cstring>

S2 alloc_memory()
{
    code = static_cast<U1 *>(std::calloc(static_cast<size_t>(max_code_size), 1));
    if (code == nullptr) {
        print_out("ERROR: can't allocate code memory!\n");
        error_at(0, "can't allocate %lli bytes of code memory", static_cast<long long>(max_code_size));
        return 1;
    }
    data = static_cast<U1 *>(std::calloc(static_cast<size_t>(max_data_size), 1));
    if (data == nullptr) {
        print_out("ERROR: can't allocate data memory!\n");
        error_at(0, "can't allocate %lli bytes of data memory", static_cast<long long>(max_data_size));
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
