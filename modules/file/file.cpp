// Handle table life cycle, opening, closing and seeking.
#include "file-sandbox.h"
#include "file-table.h"
#include "lib-func/string.h"
#include "w5module.h"

#include <cstdlib>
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

W5_EXPORT U1 *file_init_state(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    static const char name[] = "file_init_state";
    S8 n;
    sp = pop_int(n, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(FORM_S, name);
        return nullptr;
    }
    release_table();
    S8 status = 0;
    files = n >= 0 ? static_cast<file_handle *>(std::calloc(n > 0 ? n : 1, sizeof(file_handle))) : nullptr;
    if (files == nullptr) {
        std::printf("file_init_state: ERROR can't allocate %lli memory indexes!\n", static_cast<long long>(n));
        status = 1;
    } else {
        filemax = n;
    }
    return push_code(status, FORM_S, name, sp, sp_bottom);
}

W5_EXPORT U1 *free_mem(U1 *sp, U1 * /*sp_top*/, U1 * /*sp_bottom*/, U1 * /*data*/)
{
    release_table();
    return sp;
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

W5_EXPORT U1 *file_open(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    S8 name_offset;
    U1 mode;
    sp = pop_int(name_offset, sp, sp_top);
    if (sp != nullptr) sp = stpopb(&mode, sp, sp_top);
    if (sp == nullptr) {
        std::printf("ERROR: file_open: ERROR: stack corrupt!\n");
        return nullptr;
    }
    S8 handle = 0;
    while (handle < filemax && files[handle].state != 0) handle++;
    if (handle == filemax) return push_code(-1, FORM_S, "file_fopen", sp, sp_bottom);

    const U1 *name = data + name_offset;
    if (strlen_safe(name, file_name_max) == 0 && name[0] != 0) {
        std::printf("ERROR: file_open: file name: '%s' too long!\n", name);
        return nullptr;
    }
    file_handle *h = &files[handle];
    if (!get_sandbox_filename(h->name, name)) {
        std::printf("ERROR: file_open: illegal filename: %s\n", name);
        return nullptr;
    }
    const char *how = fopen_mode(mode);
    if (how == nullptr) {
        std::printf("ERROR: file_open: unknown file mode! %i\n", mode);
        return nullptr;
    }
    FILE *stream = std::fopen(reinterpret_cast<const char *>(h->name), how);
    if (stream == nullptr) return push_code(-1, FORM_S, "file_fopen", sp, sp_bottom);
    h->stream = stream;
    h->state = 1;
    return push_code(handle, FORM_S, "file_fopen", sp, sp_bottom);
}

W5_EXPORT U1 *file_close(U1 *sp, U1 *sp_top, U1 * /*sp_bottom*/, U1 * /*data*/)
{
    static const char name[] = "file_close";
    if (stack_empty_at_entry(name, sp, sp_top)) return nullptr;
    file_handle *h = pop_open_handle(name, sp, sp_top);
    if (h == nullptr) return nullptr;
    std::fclose(h->stream);
    h->stream = nullptr;
    h->state = 0;
    return sp;
}

W5_EXPORT U1 *file_seek(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    static const char name[] = "file_seek";
    if (stack_empty_at_entry(name, sp, sp_top)) return nullptr;
    S8 whence, offset;
    sp = pop_int(whence, sp, sp_top);
    if (sp != nullptr) sp = pop_int(offset, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(FORM_S, name);
        return nullptr;
    }
    file_handle *h = pop_open_handle(name, sp, sp_top);
    if (h == nullptr) return nullptr;
    const bool moved = whence >= 0 && whence <= 2 &&
                       fseeko(h->stream, static_cast<off_t>(offset), static_cast<int>(whence)) == 0;
    return push_code(moved ? 0 : -7, FORM_S, "file_fseek", sp, sp_bottom);
}
