#include "assembler/object_writer.h"

#include "assembler/asm_state.h"
#include "assembler/code_write.h"
#include "assembler/diagnostics.h"
#include "lib-func/code_datasize.h"

#include <cstdio>
#include <cstring>

namespace {
bool write_bytes(FILE *f, const void *bytes, S8 n)
{
    return std::fwrite(bytes, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
}

bool write_quadword(FILE *f, S8 value)
{
    U1 bytes[8];
    uint64_t v = static_cast<uint64_t>(value);
    for (int i = 7; i >= 0; i--) {
        bytes[i] = static_cast<U1>(v);
        v >>= 8;
    }
    return write_bytes(f, bytes, 8);
}

void put_data_size()
{
    uint64_t v = static_cast<uint64_t>(data_ind);
    for (int i = 7; i >= 0; i--) {
        data[i] = static_cast<U1>(v);
        v >>= 8;
    }
}

// The sections in file order; the message of the first failing write.
const char *write_sections(FILE *f)
{
    write_code_quadword(0, object_magic);
    write_code_quadword(8, code_ind);
    put_data_size();
    if (!write_bytes(f, code, code_ind)) return "ERROR: can't write code section!\n";
    if (!write_bytes(f, "info", 4)) return "ERROR: can't write data section header!\n";
    for (S8 i = 0; i <= data_info_ind; i++) {
        if (std::fputc(data_info[i].type, f) == EOF) return "ERROR: can't write data info section type!\n";
        if (!write_quadword(f, data_info[i].size)) return "ERROR: can't write data info section size!\n";
    }
    if (!write_bytes(f, "data", 4)) return "ERROR: can't write data section header!\n";
    if (!write_bytes(f, data, data_ind)) return "ERROR: can't write data section!\n";
    // Buffered bytes that cannot reach the file count as a failed data write.
    if (std::fflush(f) != 0) return "ERROR: can't write data section!\n";
    return nullptr;
}
} // namespace

S2 write_object(const char *name)
{
    if (std::strlen(name) > max_file_name) {
        std::printf("ERROR: filename too long!\n");
        return 1;
    }
    char file_name[max_file_name + 8];
    std::snprintf(file_name, sizeof file_name, "%s.w5obj", name);
    FILE *f = std::fopen(file_name, "wb");
    if (f == nullptr) {
        std::printf("ERROR: can't open object file '%s'!\n", file_name);
        return 1;
    }
    if (const char *failure = write_sections(f)) {
        std::fputs(failure, stdout);
        std::fclose(f);
        return 1;
    }
    std::printf("%s", colour_reset());
    show_code_data_size(code_ind, data_ind);
    std::fseek(f, 0, SEEK_END);
    show_filesize(std::ftell(f));
    std::fclose(f);
    return 0;
}
