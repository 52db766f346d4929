// Whole runs of array elements between data memory and a file.
#include "file-table.h"
#include "lib-func/data_info.h"

#include <cstdio>

enum transfer_direction : U1 { READ_ARRAY, WRITE_ARRAY };

static U1 *transfer_array(w5_call *call, transfer_direction direction)
{
    if (stack_empty_at_entry(call)) return nullptr;
    S8 type = pop_int(call, FORM_P);
    S8 count = pop_int(call, FORM_P);
    S8 index = pop_int(call, FORM_P);
    S8 array = pop_int(call, FORM_P);
    S8 handle = pop_int(call, FORM_P);
    file_handle *h = open_handle(call, handle);
    if (h == nullptr) return nullptr;
    const S8 size = type >= BYTE && type <= DOUBLEFLOAT ? type_element_size(static_cast<U1>(type)) : 0;
    if (size == 0) {
        push_code(call, 0, FORM_S);
        return w5_result(call);
    }
    const S8 failed = direction == READ_ARRAY ? -3 : -4;
    // A negative count or an element offset beyond the address range cannot
    // describe a run of elements: nothing is transferred.
    S8 start, bytes;
    if (count < 0 || __builtin_mul_overflow(index, size, &start) || __builtin_mul_overflow(count, size, &bytes) ||
        __builtin_add_overflow(array, start, &start)) {
        push_code(call, failed, FORM_S);
        return w5_result(call);
    }
    // No byte is touched for a count of 0, wherever the run would start.
    U1 *first = bytes > 0 ? w5_bytes(call, start, bytes) : call->data;
    if (first == nullptr) return nullptr;
    const size_t n = static_cast<size_t>(count);
    const size_t done = direction == READ_ARRAY ? std::fread(first, static_cast<size_t>(size), n, h->stream)
                                                : std::fwrite(first, static_cast<size_t>(size), n, h->stream);
    push_code(call, done == n ? 0 : failed, FORM_S);
    return w5_result(call);
}

W5_FUNCTION(file_read_array)
{
    return transfer_array(call, READ_ARRAY);
}

W5_FUNCTION(file_write_array)
{
    return transfer_array(call, WRITE_ARRAY);
}
