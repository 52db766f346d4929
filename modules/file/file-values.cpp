// Binary values and single bytes, stored in the machine's native byte order.
#include "file-table.h"
#include "w5module.h"

// Pops the handle, writes width bytes from value and pushes 0 or -4.
static U1 *put_bytes(const char *name, U1 *sp, U1 *sp_top, U1 *sp_bottom, const void *value, size_t width)
{
    file_handle *h = pop_open_handle(name, sp, sp_top);
    if (h == nullptr) return nullptr;
    const bool written = std::fwrite(value, width, 1, h->stream) == 1;
    return push_code(written ? 0 : -4, FORM_N, name, sp, sp_bottom);
}

static U1 *put_int(const char *name, size_t width, U1 *sp, U1 *sp_top, U1 *sp_bottom)
{
    if (stack_empty_at_entry(name, sp, sp_top)) return nullptr;
    S8 value;
    sp = pop_int(value, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(FORM_S, name);
        return nullptr;
    }
    S2 v2 = static_cast<S2>(value);
    S4 v4 = static_cast<S4>(value);
    const void *bytes = width == 2 ? static_cast<const void *>(&v2)
                      : width == 4 ? static_cast<const void *>(&v4)
                                   : static_cast<const void *>(&value);
    return put_bytes(name, sp, sp_top, sp_bottom, bytes, width);
}

W5_EXPORT U1 *file_put_int16(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    return put_int("file_put_int16", 2, sp, sp_top, sp_bottom);
}

W5_EXPORT U1 *file_put_int32(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    return put_int("file_put_int32", 4, sp, sp_top, sp_bottom);
}

W5_EXPORT U1 *file_put_int64(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    return put_int("file_put_int64", 8, sp, sp_top, sp_bottom);
}

W5_EXPORT U1 *file_put_double(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    static const char name[] = "file_put_double";
    if (stack_empty_at_entry(name, sp, sp_top)) return nullptr;
    F8 value;
    sp = stpopd(reinterpret_cast<U1 *>(&value), sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(FORM_S, name);
        return nullptr;
    }
    return put_bytes(name, sp, sp_top, sp_bottom, &value, sizeof value);
}

// Pops the handle and reads width bytes into value; *ok tells whether all
// bytes arrived. Null when the stack or the handle is unusable (reported).
static U1 *get_bytes(const char *name, U1 *sp, U1 *sp_top, void *value, size_t width, bool *ok)
{
    if (stack_empty_at_entry(name, sp, sp_top)) return nullptr;
    file_handle *h = pop_open_handle(name, sp, sp_top);
    if (h == nullptr) return nullptr;
    *ok = std::fread(value, width, 1, h->stream) == 1;
    return sp;
}

// Reads an integer of the width of T, sign-extends it and pushes it (form S
// on refusal), then the code 0 or -3 (form N).
template <typename T>
static U1 *get_int(const char *name, U1 *sp, U1 *sp_top, U1 *sp_bottom)
{
    T value = 0;
    bool ok = false;
    sp = get_bytes(name, sp, sp_top, &value, sizeof value, &ok);
    if (sp == nullptr) return nullptr;
    sp = push_code(ok ? value : 0, FORM_S, name, sp, sp_bottom);
    if (sp == nullptr) return nullptr;
    return push_code(ok ? 0 : -3, FORM_N, name, sp, sp_bottom);
}

W5_EXPORT U1 *file_get_int16(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    return get_int<S2>("file_get_int16", sp, sp_top, sp_bottom);
}

W5_EXPORT U1 *file_get_int32(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    return get_int<S4>("file_get_int32", sp, sp_top, sp_bottom);
}

W5_EXPORT U1 *file_get_int64(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    return get_int<S8>("file_get_int64", sp, sp_top, sp_bottom);
}

W5_EXPORT U1 *file_get_double(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    static const char name[] = "file_get_double";
    F8 value = 0.0;
    bool ok = false;
    sp = get_bytes(name, sp, sp_top, &value, sizeof value, &ok);
    if (sp == nullptr) return nullptr;
    sp = stpushd(ok ? value : 0.0, sp, sp_bottom);
    if (sp == nullptr) {
        print_stack_corrupt(FORM_S, name);
        return nullptr;
    }
    return push_code(ok ? 0 : -3, FORM_N, name, sp, sp_bottom);
}

W5_EXPORT U1 *file_putc(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    static const char name[] = "file_putc";
    if (stack_empty_at_entry(name, sp, sp_top)) return nullptr;
    U1 c;
    S8 handle;
    sp = stpopb(&c, sp, sp_top);
    if (sp != nullptr) sp = pop_int(handle, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(FORM_P, name);
        return nullptr;
    }
    file_handle *h = open_handle(name, handle);
    if (h == nullptr) return nullptr;
    const bool written = std::fputc(c, h->stream) != EOF;
    return push_code(written ? 0 : -4, FORM_S, name, sp, sp_bottom);
}

W5_EXPORT U1 *file_getc(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    static const char name[] = "file_getc";
    if (stack_empty_at_entry(name, sp, sp_top)) return nullptr;
    file_handle *h = pop_open_handle(name, sp, sp_top);
    if (h == nullptr) return nullptr;
    const int c = std::fgetc(h->stream);
    sp = push_code(c == EOF ? 0 : c, FORM_S, name, sp, sp_bottom);
    if (sp == nullptr) return nullptr;
    return push_code(c == EOF ? -6 : 0, FORM_S, name, sp, sp_bottom);
}
