// Fuzz target: the debug file reader. The first byte is a switch: when it is
// odd, the trailer checksum is set to match the mutated bytes, so that inputs
// get past the checksum to the checks of the content. The object size and
// checksum the reader expects are those the input names, so the stale check
// passes too. An accepted file must encode back to the same bytes.
#include "format/checksum.h"
#include "format/debug_file.h"
#include "fuzz/scratch_dir.h"

#include <cstdlib>
#include <vector>

namespace {
U8 header_field(const std::vector<U1> &file, size_t at)
{
    U8 value = 0;
    for (size_t i = at; i < at + 8 && i < file.size(); i++) value = value << 8 | file[i];
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_scratch_dir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size == 0) return 0;
    std::vector<U1> file(bytes + 1, bytes + size);
    if ((bytes[0] & 1) && file.size() >= 8) {
        U8 sum = fnv1a_add(fnv1a_start, file.data(), file.size() - 8);
        for (int i = 0; i < 8; i++) file[file.size() - 1 - i] = static_cast<U1>(sum >> (8 * i));
    }
    write_scratch_file("input.w5dbg", file.data(), file.size());
    U8 object_size = header_field(file, 8), object_sum = header_field(file, 16);
    static const std::string path = scratch_path("input.w5dbg");
    debug_info info;
    std::string reason;
    if (!read_debug_file(path, object_size, object_sum, info, reason)) {
        if (reason.empty() || reason.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    if (encode_debug_file(info, object_size, object_sum) != file) std::abort();
    for (const debug_line &l : info.lines) {
        if (line_at(info, l.position) != &l) std::abort();
        const debug_line *next = line_at(info, l.position + 1);
        if (next && next->position != l.position + 1) std::abort();
    }
    return 0;
}
