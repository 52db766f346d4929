// Whole runs of array elements between data memory and a file.
#include "file-table.h"
#include "lib-func/data_info.h"
#include "w5module.h"

#include <cstdio>

enum transfer_direction : U1 { READ_ARRAY, WRITE_ARRAY };

static U1 *transfer_array(const char *name, transfer_direction direction, U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    if (stack_empty_at_entry(name, sp, sp_top)) return nullptr;
    S8 type, count, index, array, handle;
    sp = pop_int(type, sp, sp_top);
    if (sp != nullptr) sp = pop_int(count, sp, sp_top);
    if (sp != nullptr) sp = pop_int(index, sp, sp_top);
    if (sp != nullptr) sp = pop_int(array, sp, sp_top);
    if (sp != nullptr) sp = pop_int(handle, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(FORM_P, name);
        return nullptr;
    }
    file_handle *h = open_handle(name, handle);
    if (h == nullptr) return nullptr;
    const S8 size = type >= BYTE && type <= DOUBLEFLOAT ? type_element_size(static_cast<U1>(type)) : 0;
    if (size == 0) return push_code(0, FORM_S, name, sp, sp_bottom);
    const S8 failed = direction == READ_ARRAY ? -3 : -4;
    // A negative count or an element offset beyond the address range cannot
    // describe a run of elements: nothing is transferred.
    S8 start, bytes;
    if (count < 0 || __builtin_mul_overflow(index, size, &start) || __builtin_mul_overflow(count, size, &bytes) ||
        __builtin_add_overflow(array, start, &start))
        return push_code(failed, FORM_S, name, sp, sp_bottom);
    U1 *first = data + start;
    const size_t n = static_cast<size_t>(count);
    const size_t done = direction == READ_ARRAY ? std::fread(first, static_cast<size_t>(size), n, h->stream)
                                                : std::fwrite(first, static_cast<size_t>(size), n, h->stream);
    return push_code(done == n ? 0 : failed, FORM_S, name, sp, sp_bottom);
}

W5_EXPORT U1 *file_read_array(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    return transfer_array("file_read_array", READ_ARRAY, sp, sp_top, sp_bottom, data);
}

W5_EXPORT U1 *file_write_array(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    return transfer_array("file_write_array", WRITE_ARRAY, sp, sp_top, sp_bottom, data);
}
