#include "assembler/object_writer.h"

#include "assembler/asm_state.h"
#include "assembler/diagnostics.h"
#include "format/file_names.h"
#include "format/object_file.h"
#include "lib-func/code_datasize.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// The message of a failed write of the given part.
const char *write_failure(object_part part)
{
    switch (part) {
    case object_part::code: return "ERROR: can't write code section!\n";
    case object_part::info_marker:
    case object_part::data_marker: return "ERROR: can't write data section header!\n";
    case object_part::descriptor_type: return "ERROR: can't write data info section type!\n";
    case object_part::descriptor_size: return "ERROR: can't write data info section size!\n";
    case object_part::data: return "ERROR: can't write data section!\n";
    case object_part::none: break;
    }
    return nullptr;
}

// The sections in file order; the message of the first failing write.
const char *write_sections(FILE *f)
{
    std::vector<object_descriptor> variables;
    for (S8 i = 0; i <= data_info_ind; i++) variables.push_back({data_info[i].type, data_info[i].size});
    object_image image{code + code_header_size, code_ind - code_header_size, variables.data(), static_cast<S8>(variables.size()),
                       data + data_header_size, data_ind - data_header_size};
    return write_failure(write_object_file(f, image).failed);
}
} // namespace

S2 write_object(const char *name)
{
    if (std::strlen(name) > max_file_name) {
        std::printf("ERROR: filename too long!\n");
        return 1;
    }
    char file_name[max_file_name + 8];
    std::snprintf(file_name, sizeof file_name, "%s", object_file_name(name).c_str());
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
