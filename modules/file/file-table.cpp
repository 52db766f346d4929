/*
 * Holds the one handle table and the pop, push and lookup steps that the handle functions share,
 * with the form of the refusal line stored before the stack is touched.
 */
#include "file-table.h"

file_handle *files = nullptr;
S8 filemax = 0;

bool stack_empty_at_entry(w5_call *call)
{
    if (call->sp != call->sp_top) return false;
    w5_error(call, "FATAL ERROR: %s: stack pointer can't pop empty stack!", call->name);
    return true;
}

file_handle *open_handle(w5_call *call, S8 handle)
{
    // A refused pop has already been reported, so its value is not looked up.
    if (call->failed) return nullptr;
    // Without a table filemax is 0, which refuses every handle.
    if (handle < 0 || handle >= filemax) {
        w5_error(call, "ERROR: %s: handle out of range!", call->name);
        return nullptr;
    }
    file_handle *h = &files[handle];
    if (h->state != 1 || h->stream == nullptr) {
        w5_error(call, "ERROR: %s: handle not open!", call->name);
        return nullptr;
    }
    return h;
}

S8 pop_int(w5_call *call, const char *form)
{
    call->stack_line = form;
    return w5_pop_int(call);
}

void push_code(w5_call *call, S8 code, const char *form)
{
    call->stack_line = form;
    w5_push_int(call, code);
}

file_handle *pop_open_handle(w5_call *call)
{
    S8 handle = pop_int(call, FORM_P);
    return open_handle(call, handle);
}
