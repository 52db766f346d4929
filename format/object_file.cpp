/*
 * Writes object files to a stream and reads them back, either step by step from bytes in memory or
 * whole from a stream. The writer sends each piece through a sink that remembers the first failed
 * part and keeps size and checksum up to date. The step functions share an object_reader whose
 * position moves forward as bytes are taken, so they must be called in file order. The stream
 * reader finds the end of the file from the header and the descriptors, and checks each declared
 * size against the caller's limits before it reads that much.
 */
#include "format/object_file.h"

#include "format/byteorder.h"
#include "format/checksum.h"
#include "format/opcodes.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

U8 object_checksum(const U1 *bytes, U8 size)
{
    return fnv1a_add(fnv1a_start, bytes, size);
}

// ---- Writing

namespace {

// Writes to the stream and follows the bytes for the size and the checksum.
struct object_sink {
    FILE *f;
    // The checksum starts at the same value as object_checksum; FNV-1a works byte by byte, so
    // adding the file piece by piece gives the same number as one pass over all of it.
    object_written result{object_part::none, 0, fnv1a_start};

    // After a failure this does nothing, so the caller can go on writing and still learn which
    // part failed first. A piece written only in part adds nothing to size or checksum. With n of
    // 0 the pointer is not touched and may be null.
    void put(object_part part, const void *bytes, S8 n)
    {
        if (result.failed != object_part::none || n == 0) return;
        size_t count = static_cast<size_t>(n);
        if (std::fwrite(bytes, 1, count, f) != count) {
            result.failed = part;
            return;
        }
        result.size += count;
        result.checksum = fnv1a_add(result.checksum, static_cast<const U1 *>(bytes), count);
    }
    void put_s8(object_part part, S8 v)
    {
        U1 bytes[8];
        store_big_endian(bytes, static_cast<U8>(v), 8);
        put(part, bytes, 8);
    }
};

} // namespace

object_written write_object_file(FILE *f, const object_image &image)
{
    object_sink out{f};
    out.put_s8(object_part::code, object_magic);
    // The code size counts the header too: 20 bytes of instructions are stored as 36.
    out.put_s8(object_part::code, object_header_size + image.instructions_size);
    out.put(object_part::code, image.instructions, image.instructions_size);
    out.put(object_part::info_marker, object_info_marker, object_marker_size);
    for (S8 i = 0; i < image.variable_count; i++) {
        out.put(object_part::descriptor_type, &image.variables[i].type, 1);
        out.put_s8(object_part::descriptor_size, image.variables[i].size);
    }
    out.put(object_part::data_marker, object_data_marker, object_marker_size);
    out.put_s8(object_part::data, object_data_size_width + image.values_size);
    out.put(object_part::data, image.values, image.values_size);
    // fwrite may only have filled the stream's buffer, so a full disk can first show up here.
    if (out.result.failed == object_part::none && std::fflush(f) != 0) out.result.failed = object_part::data;
    return out.result;
}

std::vector<U1> encode_object(const object_image &image)
{
    char *buffer = nullptr;
    size_t size = 0;
    std::vector<U1> bytes;
    if (FILE *f = open_memstream(&buffer, &size)) {
        write_object_file(f, image);
        // The stream must be closed before buffer and size are used, since open_memstream makes
        // them valid only on a flush or close. The buffer then belongs to this function; if
        // opening failed it is still nullptr, which free accepts, and the result is empty.
        std::fclose(f);
        bytes.assign(buffer, buffer + size);
    }
    std::free(buffer);
    return bytes;
}

// ---- Reading

bool take_bytes(object_reader &in, void *to, size_t n)
{
    // Comparing with the bytes left, instead of adding n to pos, cannot wrap for a huge n. It
    // relies on pos <= size, which the take functions keep.
    if (in.size - in.pos < n) return false;
    if (to != nullptr) std::memcpy(to, in.bytes + in.pos, n);
    in.pos += n;
    return true;
}

bool take_byte(object_reader &in, U1 &value)
{
    return take_bytes(in, &value, 1);
}

bool take_s8(object_reader &in, S8 &value)
{
    if (in.size - in.pos < 8) return false;
    value = static_cast<S8>(load_big_endian(in.bytes + in.pos, 8));
    in.pos += 8;
    return true;
}

// The code size is handed on as read, without a range check, and is not set when the magic is
// short or wrong.
header_fault read_object_header(object_reader &in, S8 &code_size)
{
    S8 magic;
    if (!take_s8(in, magic)) return header_fault::short_magic;
    if (magic != object_magic) return header_fault::wrong_magic;
    if (!take_s8(in, code_size)) return header_fault::short_code_size;
    return header_fault::none;
}

// With from = 1 a caller can go on after the descriptor loop has already taken the "d" of the data
// marker as a type. A wrong byte counts as taken: "infx" gives index 3 and 'x'.
marker_check read_marker(object_reader &in, const char *marker, S8 from)
{
    for (S8 k = from; k < object_marker_size; k++) {
        U1 b;
        if (!take_byte(in, b)) return {k, true, 0};
        if (b != static_cast<U1>(marker[k])) return {k, false, b};
    }
    return {-1, false, 0};
}

instruction_fault check_instruction(const U1 *code, S8 available, S8 code_size, S8 pos)
{
    // The opcode may be read only after this test. The code size is then tested before the
    // available bytes: a 9-byte instruction at 18 is past_code_size when the code ends at 20, but
    // short_argument when it ends at 40 and only 20 bytes are there.
    if (pos >= available) return instruction_fault::short_opcode;
    U1 n = code[pos];
    if (instruction_length[n] == 0) return instruction_fault::unknown_opcode;
    if (instruction_length[n] > code_size - pos) return instruction_fault::past_code_size;
    if (instruction_length[n] > available - pos) return instruction_fault::short_argument;
    return instruction_fault::none;
}

// Arguments keep their offsets, so code positions stay valid in the copy. Run check_instruction
// first, because nothing here tests the opcode or the length.
void decode_instruction(const U1 *from, U1 *to)
{
    U1 n = from[0];
    to[0] = n;
    S8 at = 1;
    for (S2 j = 0; j < opcode[n].args; j++) {
        S8 width = arg_width(opcode[n].type[j]);
        if (width == 8) {
            S8 v = static_cast<S8>(load_big_endian(from + at, 8));
            // memcpy because the argument may be unaligned; the first one starts at offset 1.
            std::memcpy(to + at, &v, 8);
        } else if (width == 1) {
            to[at] = from[at];
        }
        at += width;
    }
}

// ---- Capped reading of a stream

namespace {

// Appends up to n bytes of f to bytes, read in place; false when fewer came
// (end or error).
bool append(FILE *f, object_bytes &bytes, U8 n)
{
    // Reading at most 1 MiB at a time ties the storage to what really arrives, so a stream that
    // declares gigabytes and then ends does not make the vector grow to that size.
    constexpr U8 chunk = 1 << 20;
    while (n > 0) {
        size_t want = static_cast<size_t>(n < chunk ? n : chunk);
        size_t at = bytes.size();
        bytes.resize(at + want);
        size_t got = std::fread(bytes.data() + at, 1, want, f);
        // Drops the part of the chunk that was not filled, so bytes holds exactly what came even
        // when the read fails.
        bytes.resize(at + got);
        n -= got;
        if (got < want) return false;
    }
    return true;
}

stream_end short_or_error(FILE *f)
{
    return std::ferror(f) ? stream_end::read_error : stream_end::short_read;
}

// The last 8 bytes read as a big-endian number.
S8 last_s8(const object_bytes &bytes)
{
    return static_cast<S8>(load_big_endian(bytes.data() + bytes.size() - 8, 8));
}

} // namespace

stream_end read_object_stream(FILE *f, const object_limits &limits, object_bytes &bytes)
{
    bytes.clear();
    // A file's size is known: room for all of it at once instead of growing.
    struct stat info;
    if (fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode)) bytes.reserve(static_cast<size_t>(info.st_size) + 1);
    if (!append(f, bytes, object_header_size)) return short_or_error(f);
    if (static_cast<S8>(load_big_endian(bytes.data(), 8)) != object_magic) return stream_end::malformed;
    S8 code_size = last_s8(bytes);
    // The lower bound also keeps the subtraction below positive before its cast to unsigned.
    if (code_size < object_min_code_size || code_size > limits.max_code_size) return stream_end::malformed;
    // For a code size of 36 this reads 20 bytes of instructions and the 4-byte marker, which then
    // starts at offset 36.
    if (!append(f, bytes, static_cast<U8>(code_size - object_header_size) + object_marker_size)) return short_or_error(f);
    if (std::memcmp(bytes.data() + code_size, object_info_marker, object_marker_size) != 0) return stream_end::malformed;

    S8 values_size = 0;
    for (S8 count = 0;; count++) {
        if (!append(f, bytes, 1)) return short_or_error(f);
        // Tested before the limit, so a table of exactly max_variables entries is still accepted.
        if (bytes.back() == descriptor_table_end) break;
        if (count >= limits.max_variables) return stream_end::malformed;
        if (!append(f, bytes, 8)) return short_or_error(f);
        S8 size = last_s8(bytes);
        // Compares with the room left because adding first could overflow: with a limit of 100 and
        // 90 used, 10 passes and 11 is refused.
        if (size < 0 || size > limits.max_data_size - values_size) return stream_end::malformed;
        values_size += size;
    }
    // The rest of the data marker and the data size.
    if (!append(f, bytes, object_marker_size - 1 + object_data_size_width)) return short_or_error(f);
    // The marker starts 12 bytes before the end, 8 for the data size and 4 for itself; its "d" was
    // taken by the loop above.
    if (std::memcmp(bytes.data() + bytes.size() - object_data_size_width - object_marker_size, object_data_marker,
                    object_marker_size) != 0)
        return stream_end::malformed;
    // How much to read comes from the sum of the descriptors' sizes, not from the data size field.
    if (!append(f, bytes, static_cast<U8>(values_size))) return short_or_error(f);
    // Only trying one more byte shows whether the stream ends here; on a pipe this waits until the
    // writer sends something or closes.
    int more = std::fgetc(f);
    if (more != EOF) {
        bytes.push_back(static_cast<U1>(more));
        return stream_end::oversized;
    }
    return std::ferror(f) ? stream_end::read_error : stream_end::complete;
}
