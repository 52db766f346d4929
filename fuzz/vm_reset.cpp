/*
 * Frees the loaded program's buffers and nulls their pointers, so a repeated call frees nothing.
 */
#include "fuzz/vm_reset.h"

#include "vm/state.h"

#include <cstdlib>

void release_program()
{
    std::free(code);
    std::free(code_starts);
    std::free(data);
    code = code_starts = data = nullptr;
    code_size = data_size = data_mem_size = 0;
    data_info_ind = -1;
    retcode = 0;
}
