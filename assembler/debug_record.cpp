#include "assembler/debug_record.h"

#include "assembler/asm_state.h"
#include "assembler/diagnostics.h"
#include "format/file_names.h"
#include "format/object_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

debug_info assembled_debug_info;

namespace {
// The bytes of the file at path; false with errno set.
bool read_back(const std::string &path, std::vector<U1> &bytes)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    U1 buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) errno = EIO;
    return ok;
}
} // namespace

void note_instruction(S8 position)
{
    assembled_debug_info.lines.push_back({position, linenum});
}

S8 line_of_instruction(S8 position)
{
    const debug_line *l = line_at(assembled_debug_info, position);
    return l ? l->line : 0;
}

void collect_debug_info()
{
    debug_info &info = assembled_debug_info;
    info.source = source_file_name;
    info.labels.clear();
    for (S8 i = 0; i <= label_ind; i++)
        info.labels.push_back({reinterpret_cast<const char *>(labels[i].name), labels[i].pos, labels[i].line});
    info.variables.clear();
    for (S8 i = 0; i <= data_info_ind; i++) {
        const struct data_info &v = data_info[i];
        info.variables.push_back({reinterpret_cast<const char *>(v.name), v.type, v.size / v.type_size,
                                  v.offset - data_header_size, data_info_line[i]});
    }
}

void write_program_debug_file(const char *name)
{
    std::string path = debug_file_name(name);
    std::vector<U1> object;
    collect_debug_info();
    if (read_back(object_file_name(name), object) &&
        write_debug_file(path, assembled_debug_info, object.size(), object_checksum(object.data(), object.size())))
        return;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: warning: can't write the debug file: %s\n", path.c_str(), std::strerror(errno));
    remove_program_debug_file(name);
}

void remove_program_debug_file(const char *name)
{
    std::string path = debug_file_name(name);
    if (is_debug_file(path)) std::remove(path.c_str());
}
