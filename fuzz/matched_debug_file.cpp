#include "fuzz/matched_debug_file.h"

#include "format/byteorder.h"
#include "format/checksum.h"
#include "format/object_file.h"
#include "fuzz/scratch_dir.h"

#include <cstdio>
#include <vector>

namespace {
constexpr size_t header_size = 24;   // magic, version, object size, object checksum
constexpr size_t trailer_size = 8;
// A few lines for the sources that a debug file names; their length and count
// let line numbers point inside, past and at the end of the source.
constexpr const char source_text[] = ".data\nQ, 1, zero\n@, *, 0\n.dend\n.code\nrts\n.cend\n";

size_t take_length(const uint8_t *&p, const uint8_t *end)
{
    if (end - p < 2) return 0;
    size_t n = static_cast<size_t>(p[0]) << 8 | p[1];
    p += 2;
    return n < static_cast<size_t>(end - p) ? n : static_cast<size_t>(end - p);
}
} // namespace

void quiet_standard_error()
{
    if (FILE *null = std::fopen("/dev/null", "w")) stderr = null;
}

bool write_matched_files(const char *name, const uint8_t *bytes, size_t size, std::string &rest)
{
    const uint8_t *p = bytes, *end = bytes + size;
    if (size < 4) return false;
    size_t object_length = take_length(p, end);
    std::vector<U1> object(p, p + object_length);
    p += object_length;
    size_t debug_length = take_length(p, end);
    std::vector<U1> debug(p, p + debug_length);
    p += debug_length;
    rest.assign(reinterpret_cast<const char *>(p), static_cast<size_t>(end - p));
    if (debug.size() >= header_size + trailer_size) {
        store_big_endian(debug.data() + 8, object.size(), 8);
        store_big_endian(debug.data() + 16, object_checksum(object.data(), object.size()), 8);
        store_big_endian(debug.data() + debug.size() - trailer_size,
                         fnv1a_add(fnv1a_start, debug.data(), debug.size() - trailer_size), 8);
    }
    std::string base(name);
    write_scratch_file((base + ".w5obj").c_str(), object.data(), object.size());
    write_scratch_file((base + ".w5dbg").c_str(), debug.data(), debug.size());
    write_scratch_file((base + ".w5asm").c_str(), reinterpret_cast<const uint8_t *>(source_text), sizeof source_text - 1);
    return true;
}
