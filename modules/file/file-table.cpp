#include "file-table.h"

#include "w5module.h"

file_handle *files = nullptr;
S8 filemax = 0;

void print_stack_corrupt(stack_message_form form, const char *name)
{
    switch (form) {
    case FORM_P: std::printf("ERROR: %s: ERROR: stack corrupt!\n", name); break;
    case FORM_S: std::printf("%s: ERROR: stack corrupt!\n", name); break;
    case FORM_N: std::printf("%s ERROR: stack corrupt!\n", name); break;
    }
}

bool stack_empty_at_entry(const char *name, const U1 *sp, const U1 *sp_top)
{
    if (sp != sp_top) return false;
    std::printf("FATAL ERROR: %s: stack pointer can't pop empty stack!\n", name);
    return true;
}

file_handle *open_handle(const char *name, S8 handle)
{
    if (handle < 0 || handle >= filemax) {
        std::printf("ERROR: %s: handle out of range!\n", name);
        return nullptr;
    }
    file_handle *h = &files[handle];
    if (h->state != 1 || h->stream == nullptr) {
        std::printf("ERROR: %s: handle not open!\n", name);
        return nullptr;
    }
    return h;
}

U1 *pop_int(S8 &value, U1 *sp, U1 *sp_top)
{
    return stpopi(reinterpret_cast<U1 *>(&value), sp, sp_top);
}

U1 *push_code(S8 code, stack_message_form form, const char *name, U1 *sp, U1 *sp_bottom)
{
    U1 *next = stpushi(code, sp, sp_bottom);
    if (next == nullptr) print_stack_corrupt(form, name);
    return next;
}

file_handle *pop_open_handle(const char *name, U1 *&sp, U1 *sp_top)
{
    S8 handle;
    sp = pop_int(handle, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(FORM_P, name);
        return nullptr;
    }
    return open_handle(name, handle);
}
