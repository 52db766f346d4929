// Text: strings written without terminator, lines read through the line reader.
#include "file-table.h"
#include "lib-func/line_reader.h"
#include "w5module.h"

#include <cstring>

W5_EXPORT U1 *file_put_string(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    static const char name[] = "file_put_string";
    if (stack_empty_at_entry(name, sp, sp_top)) return nullptr;
    S8 text;
    sp = pop_int(text, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(FORM_S, name);
        return nullptr;
    }
    file_handle *h = pop_open_handle(name, sp, sp_top);
    if (h == nullptr) return nullptr;
    const size_t len = std::strlen(reinterpret_cast<const char *>(data + text));
    const bool written = std::fwrite(data + text, 1, len, h->stream) == len;
    return push_code(written ? 0 : -4, FORM_S, name, sp, sp_bottom);
}

W5_EXPORT U1 *file_get_string(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    static const char name[] = "file_get_string";
    if (stack_empty_at_entry(name, sp, sp_top)) return nullptr;
    S8 size, buffer;
    sp = pop_int(size, sp, sp_top);
    if (sp != nullptr) sp = pop_int(buffer, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(FORM_S, name);
        return nullptr;
    }
    file_handle *h = pop_open_handle(name, sp, sp_top);
    if (h == nullptr) return nullptr;
    U1 *line = data + buffer;
    if (fgets_uni(line, size, h->stream) == nullptr) return push_code(-3, FORM_S, name, sp, sp_bottom);
    const size_t len = std::strlen(reinterpret_cast<const char *>(line));
    if (len > 0 && line[len - 1] == '\n') line[len - 1] = 0;
    return push_code(0, FORM_S, name, sp, sp_bottom);
}
