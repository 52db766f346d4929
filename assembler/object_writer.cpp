#include "assembler/object_writer.h"

#include "assembler/diagnostics.h"
#include "format/file_names.h"
#include "lib-func/code_datasize.h"

#include <string>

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
} // namespace

S2 write_object(FILE *out, const char *name, const asm_result &r, object_written &written)
{
    const std::string file_name = object_file_name(name);
    FILE *f = std::fopen(file_name.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(out, "ERROR: can't open object file '%s'!\n", file_name.c_str());
        return 1;
    }
    written = write_object_file(f, asm_object_image(r));
    if (const char *failure = write_failure(written.failed)) {
        std::fputs(failure, out);
        std::fclose(f);
        return 1;
    }
    std::fprintf(out, "%s", colour_reset());
    show_code_data_size(object_header_size + static_cast<S8>(r.code.size()),
                        object_data_size_width + static_cast<S8>(r.data.size()), out);
    std::fseek(f, 0, SEEK_END);
    show_filesize(std::ftell(f), out);
    std::fclose(f);
    return 0;
}
