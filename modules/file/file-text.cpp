// Text: strings written without terminator, lines read through the line reader.
#include "file-table.h"
#include "lib-func/line_reader.h"

#include <cerrno>
#include <cstring>

W5_FUNCTION(file_put_string)
{
    if (stack_empty_at_entry(call)) return nullptr;
    const char *text = w5_string(call, pop_int(call, FORM_S));
    file_handle *h = pop_open_handle(call);
    if (h == nullptr || text == nullptr) return nullptr;
    const size_t len = std::strlen(text);
    const bool written = std::fwrite(text, 1, len, h->stream) == len;
    push_code(call, written ? 0 : -4, FORM_S);
    return w5_result(call);
}

W5_FUNCTION(file_get_string)
{
    if (stack_empty_at_entry(call)) return nullptr;
    S8 size = pop_int(call, FORM_S);
    S8 buffer = pop_int(call, FORM_S);
    file_handle *h = pop_open_handle(call);
    if (h == nullptr) return nullptr;
    // The line reader stores at most size - 2 characters and a terminator,
    // and always the terminator: the buffer the program names must fit.
    const S8 room = size > 1 ? size : 1;   // every size below 2 stores the terminator alone
    U1 *line = w5_bytes(call, buffer, room);
    if (line == nullptr) return nullptr;
    const U1 *read = fgets_uni(line, room, h->stream);
    if (std::ferror(h->stream)) {
        const int error = errno;
        std::clearerr(h->stream);
        return w5_fault(call, "ERROR: file_get_string: can't read %s: %s!", reinterpret_cast<const char *>(h->name),
                        std::strerror(error));
    }
    if (read == nullptr) {
        push_code(call, -3, FORM_S);
        return w5_result(call);
    }
    const size_t len = std::strlen(reinterpret_cast<const char *>(line));
    if (len > 0 && line[len - 1] == '\n') line[len - 1] = 0;
    push_code(call, 0, FORM_S);
    return w5_result(call);
}
