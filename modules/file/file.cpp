// Handle table life cycle, opening, closing and seeking.
#include "file-sandbox.h"
#include "file-table.h"
#include "lib-func/string.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

// Releases the table; streams still open are left to the platform.
static void release_table()
{
    std::free(files);
    files = nullptr;
    filemax = 0;
}

// The table goes with the library: unloading it (a freed module slot, the
// VM's shutdown) releases the table a program did not free.
__attribute__((destructor)) static void release_table_at_unload()
{
    release_table();
}

W5_FUNCTION(file_init_state)
{
    S8 n = w5_pop_int(call);
    if (call->failed) return nullptr;
    release_table();
    S8 status = 0;
    files = n >= 0 ? static_cast<file_handle *>(std::calloc(n > 0 ? n : 1, sizeof(file_handle))) : nullptr;
    if (files == nullptr) {
        std::printf("file_init_state: ERROR can't allocate %lli memory indexes!\n", static_cast<long long>(n));
        status = 1;
    } else {
        filemax = n;
    }
    w5_push_int(call, status);
    return w5_result(call);
}

W5_FUNCTION(free_mem)
{
    release_table();
    return w5_result(call);
}

static const char *fopen_mode(U1 mode)
{
    switch (mode) {
    case 1: return "r";
    case 2: return "w";
    case 3: return "r+";
    case 4: return "w+";
    case 5: return "a";
    default: return nullptr;
    }
}

W5_FUNCTION(file_open)
{
    call->stack_line = FORM_P;
    S8 name_offset = w5_pop_int(call);
    U1 mode = w5_pop_byte(call);
    if (call->failed) return nullptr;
    call->name = "file_fopen";   // the name its pushes have always printed
    call->stack_line = FORM_S;
    S8 handle = 0;
    while (handle < filemax && files[handle].state != 0) handle++;
    if (handle == filemax) {
        w5_push_int(call, -1);
        return w5_result(call);
    }

    call->name = "file_open";
    const U1 *name = reinterpret_cast<const U1 *>(w5_string_upto(call, name_offset, file_name_max));
    if (name == nullptr) return nullptr;
    if (strlen_safe(name, file_name_max) == 0 && name[0] != 0)
        return w5_error(call, "ERROR: file_open: file name: '%s' too long!", name);
    file_handle *h = &files[handle];
    if (!get_sandbox_filename(h->name, name)) return w5_error(call, "ERROR: file_open: illegal filename: %s", name);
    const char *how = fopen_mode(mode);
    if (how == nullptr) return w5_error(call, "ERROR: file_open: unknown file mode! %i", mode);
    FILE *stream = open_in_sandbox(name, how);
    call->name = "file_fopen";
    if (stream == nullptr) {
        w5_push_int(call, -1);
        return w5_result(call);
    }
    h->stream = stream;
    h->state = 1;
    w5_push_int(call, handle);
    return w5_result(call);
}

W5_FUNCTION(file_close)
{
    if (stack_empty_at_entry(call)) return nullptr;
    file_handle *h = pop_open_handle(call);
    if (h == nullptr) return nullptr;
    // A write that failed before (a flush of every stream, for instance) is
    // lost as much as one that fails at the close. The handle is free either
    // way: a failed close has released the stream too.
    const bool failed_before = std::ferror(h->stream) && stream_writes(h->stream);
    const bool closed = std::fclose(h->stream) == 0;
    const int error = errno;
    h->stream = nullptr;
    h->state = 0;
    if (!closed || failed_before)
        return w5_fault(call, "ERROR: file_close: %s: %s: the data written may be lost!",
                        reinterpret_cast<const char *>(h->name), closed ? "write error" : std::strerror(error));
    return w5_result(call);
}

W5_FUNCTION(file_seek)
{
    if (stack_empty_at_entry(call)) return nullptr;
    S8 whence = pop_int(call, FORM_S);
    S8 offset = pop_int(call, FORM_S);
    file_handle *h = pop_open_handle(call);
    if (h == nullptr) return nullptr;
    const bool moved = whence >= 0 && whence <= 2 &&
                       fseeko(h->stream, static_cast<off_t>(offset), static_cast<int>(whence)) == 0;
    call->name = "file_fseek";
    push_code(call, moved ? 0 : -7, FORM_S);
    return w5_result(call);
}
