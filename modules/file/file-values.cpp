// Binary values and single bytes, stored in the machine's native byte order.
#include "file-table.h"

// Pops the handle, writes width bytes from value and pushes 0 or -4.
static U1 *put_bytes(w5_call *call, const void *value, size_t width)
{
    file_handle *h = pop_open_handle(call);
    if (h == nullptr) return nullptr;
    const bool written = std::fwrite(value, width, 1, h->stream) == 1;
    push_code(call, written ? 0 : -4, FORM_N);
    return w5_result(call);
}

static U1 *put_int(w5_call *call, size_t width)
{
    if (stack_empty_at_entry(call)) return nullptr;
    S8 value = pop_int(call, FORM_S);
    S2 v2 = static_cast<S2>(value);
    S4 v4 = static_cast<S4>(value);
    const void *bytes = width == 2 ? static_cast<const void *>(&v2)
                      : width == 4 ? static_cast<const void *>(&v4)
                                   : static_cast<const void *>(&value);
    return put_bytes(call, bytes, width);
}

W5_FUNCTION(file_put_int16)
{
    return put_int(call, 2);
}

W5_FUNCTION(file_put_int32)
{
    return put_int(call, 4);
}

W5_FUNCTION(file_put_int64)
{
    return put_int(call, 8);
}

W5_FUNCTION(file_put_double)
{
    if (stack_empty_at_entry(call)) return nullptr;
    call->stack_line = FORM_S;
    F8 value = w5_pop_double(call);
    return put_bytes(call, &value, sizeof value);
}

// Pops the handle and reads width bytes into value; *ok tells whether all
// bytes arrived. False when the stack or the handle is unusable (reported).
static bool get_bytes(w5_call *call, void *value, size_t width, bool *ok)
{
    if (stack_empty_at_entry(call)) return false;
    file_handle *h = pop_open_handle(call);
    if (h == nullptr) return false;
    *ok = std::fread(value, width, 1, h->stream) == 1;
    return true;
}

// Reads an integer of the width of T, sign-extends it and pushes it (form S
// on refusal), then the code 0 or -3 (form N).
template <typename T>
static U1 *get_int(w5_call *call)
{
    T value = 0;
    bool ok = false;
    if (!get_bytes(call, &value, sizeof value, &ok)) return nullptr;
    push_code(call, ok ? value : 0, FORM_S);
    push_code(call, ok ? 0 : -3, FORM_N);
    return w5_result(call);
}

W5_FUNCTION(file_get_int16)
{
    return get_int<S2>(call);
}

W5_FUNCTION(file_get_int32)
{
    return get_int<S4>(call);
}

W5_FUNCTION(file_get_int64)
{
    return get_int<S8>(call);
}

W5_FUNCTION(file_get_double)
{
    F8 value = 0.0;
    bool ok = false;
    if (!get_bytes(call, &value, sizeof value, &ok)) return nullptr;
    call->stack_line = FORM_S;
    w5_push_double(call, ok ? value : 0.0);
    push_code(call, ok ? 0 : -3, FORM_N);
    return w5_result(call);
}

W5_FUNCTION(file_putc)
{
    if (stack_empty_at_entry(call)) return nullptr;
    call->stack_line = FORM_P;
    U1 c = w5_pop_byte(call);
    file_handle *h = open_handle(call, pop_int(call, FORM_P));
    if (h == nullptr) return nullptr;
    const bool written = std::fputc(c, h->stream) != EOF;
    push_code(call, written ? 0 : -4, FORM_S);
    return w5_result(call);
}

W5_FUNCTION(file_getc)
{
    if (stack_empty_at_entry(call)) return nullptr;
    file_handle *h = pop_open_handle(call);
    if (h == nullptr) return nullptr;
    const int c = std::fgetc(h->stream);
    push_code(call, c == EOF ? 0 : c, FORM_S);
    push_code(call, c == EOF ? -6 : 0, FORM_S);
    return w5_result(call);
}
