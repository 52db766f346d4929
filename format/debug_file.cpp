#include "format/debug_file.h"

#include "format/byteorder.h"
#include "format/checksum.h"
#include "format/object_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The reason read_debug_file gives when the path does not exist, so that a caller can tell an
// absent file from an unusable one.
const char *const debug_file_missing = "missing";

namespace {
constexpr U1 magic[6] = {'W', '5', 'D', 'B', 'G', 0};
constexpr size_t header_size = 6 + 2 + 8 + 8;   // magic, version, object size, object checksum
constexpr size_t trailer_size = 8;               // checksum of all bytes before it
// Far beyond any debug file the assembler can write; a larger file is not read.
constexpr size_t largest_file = size_t{1} << 30;

void put_big_endian(std::vector<U1> &out, U8 value, int bytes)
{
    // The address is taken after the resize, which may move the buffer.
    out.resize(out.size() + static_cast<size_t>(bytes));
    store_big_endian(out.data() + out.size() - bytes, value, bytes);
}

// Numbers are written in seven-bit groups, least significant first, with the
// top bit set on every group but the last; signed numbers zigzag first, so
// that small negative numbers stay short too.
void put_unsigned(std::vector<U1> &out, U8 value)
{
    // For example 300 becomes AC 02: the low seven bits, 2C, with the top bit set, then 300 >> 7 =
    // 2. The value 0 skips the loop and still takes one byte.
    while (value >= 0x80) {
        out.push_back(static_cast<U1>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<U1>(value));
}

void put_signed(std::vector<U1> &out, S8 value)
{
    // The right shift gives all ones for a negative value and 0 otherwise, so 0, -1, 1, -2 become
    // 0, 1, 2, 3. The left shift is done unsigned, where losing the top bit is well defined.
    put_unsigned(out, (static_cast<U8>(value) << 1) ^ static_cast<U8>(value >> 63));
}

void put_text(std::vector<U1> &out, const std::string &text)
{
    put_unsigned(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// Reads the body between the header and the trailer. The first fault found
// is kept in reason; every later read then fails too.
struct body_reader {
    // The bytes belong to the caller and must outlive the reader; p only moves forward, up to end.
    const U1 *p;
    const U1 *end;
    const char *reason = nullptr;

    bool fail(const char *why)
    {
        if (!reason) reason = why;
        return false;
    }

    bool get_unsigned(U8 &value)
    {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p == end) return fail("truncated");
            U1 byte = *p++;
            // The tenth group starts at bit 63, where one bit is left, so a byte above 1 would
            // lose bits or ask for an eleventh.
            if (shift == 63 && byte > 1) return fail("corrupt (number too large)");
            // A final zero group adds nothing: AC 82 00 would be 300 just like AC 02. Refusing it
            // leaves each number a single encoding.
            if (shift > 0 && byte == 0) return fail("corrupt (number not in its shortest form)");
            value |= static_cast<U8>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return true;
        }
        return fail("corrupt (number too large)");
    }

    bool get_signed(S8 &value)
    {
        U8 zigzag;
        if (!get_unsigned(zigzag)) return false;
        // Undoes put_signed: ~1 + 1 is all ones and ~0 + 1 wraps to 0. So 3 gives 1 xor all ones,
        // which is -2.
        value = static_cast<S8>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
        return true;
    }

    bool get_text(std::string &text)
    {
        U8 size;
        if (!get_unsigned(size)) return false;
        // Compared with the bytes left before anything is read, so a huge size cannot carry p past
        // end.
        if (size > static_cast<U8>(end - p)) return fail("truncated");
        text.assign(reinterpret_cast<const char *>(p), size);
        p += size;
        return true;
    }

    bool get_byte(U1 &value)
    {
        if (p == end) return fail("truncated");
        value = *p++;
        return true;
    }
};

bool write_all(int fd, const std::vector<U1> &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write of no bytes sets no errno, so one is supplied for the caller, and the loop ends
        // instead of spinning.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads a whole regular file of at most limit bytes; false with a reason.
bool read_whole_file(int fd, size_t limit, std::vector<U1> &bytes, std::string &reason)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    if (static_cast<U8>(st.st_size) > limit) {
        reason = "too large";
        return false;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::string("can't read: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) break;   // shrank since fstat: the decoder sees a short file
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return true;
}

// More lines, labels or variables than the object file has bytes: no
// object could need them, and their records would cost memory far beyond it.
bool count_explained(body_reader &in, U8 count, U8 object_size)
{
    return count <= object_size || in.fail("corrupt (more entries than its object file can have)");
}

bool read_body(body_reader &in, U8 object_size, debug_info &info)
{
    const S8 code_end = static_cast<S8>(std::min<U8>(object_size, INT64_MAX));
    if (!in.get_text(info.source)) return false;
    if (info.version >= 2 && (!in.get_text(info.source_folder) || !in.get_unsigned(info.source_size) ||
                              !in.get_unsigned(info.source_checksum)))
        return false;

    U8 count;
    if (!in.get_unsigned(count) || !count_explained(in, count, object_size)) return false;
    S8 position = 0, line = 0;
    for (U8 i = 0; i < count; i++) {
        S8 position_step, line_step;
        if (!in.get_signed(position_step) || !in.get_signed(line_step)) return false;
        if (position_step <= 0 && i > 0) return in.fail("corrupt (line table not sorted by position)");
        if (__builtin_add_overflow(position, position_step, &position) || __builtin_add_overflow(line, line_step, &line))
            return in.fail("corrupt (number too large)");
        if (position < object_code_start || position >= code_end) return in.fail("corrupt (code position out of range)");
        if (line < 1) return in.fail("corrupt (line number out of range)");
        info.lines.push_back({position, line});
    }

    if (!in.get_unsigned(count) || !count_explained(in, count, object_size)) return false;
    for (U8 i = 0; i < count; i++) {
        debug_label label;
        if (!in.get_text(label.name) || !in.get_signed(label.position) || !in.get_signed(label.line)) return false;
        if (label.position < object_code_start || label.position > code_end) return in.fail("corrupt (code position out of range)");
        if (label.line < 1) return in.fail("corrupt (line number out of range)");
        info.labels.push_back(std::move(label));
    }

    if (!in.get_unsigned(count) || !count_explained(in, count, object_size)) return false;
    for (U8 i = 0; i < count; i++) {
        debug_variable variable;
        if (!in.get_text(variable.name) || !in.get_byte(variable.type) || !in.get_signed(variable.count) ||
            !in.get_signed(variable.address) || !in.get_signed(variable.line))
            return false;
        if (variable.type < 8 || variable.type > 12) return in.fail("corrupt (unknown data type)");
        if (variable.count < 0 || variable.address < 0) return in.fail("corrupt (variable out of range)");
        if (variable.line < 1) return in.fail("corrupt (line number out of range)");
        info.variables.push_back(std::move(variable));
    }
    return true;
}
} // namespace

std::vector<U1> encode_debug_file(const debug_info &info, U8 object_size, U8 object_checksum)
{
    std::vector<U1> out(magic, magic + sizeof magic);
    put_big_endian(out, info.version, 2);
    put_big_endian(out, object_size, 8);
    put_big_endian(out, object_checksum, 8);
    put_text(out, info.source);
    if (info.version >= 2) {
        put_text(out, info.source_folder);
        put_unsigned(out, info.source_size);
        put_unsigned(out, info.source_checksum);
    }
    put_unsigned(out, info.lines.size());
    S8 position = 0, line = 0;
    for (const debug_line &l : info.lines) {
        put_signed(out, static_cast<S8>(static_cast<U8>(l.position) - static_cast<U8>(position)));
        put_signed(out, static_cast<S8>(static_cast<U8>(l.line) - static_cast<U8>(line)));
        position = l.position;
        line = l.line;
    }
    put_unsigned(out, info.labels.size());
    for (const debug_label &l : info.labels) {
        put_text(out, l.name);
        put_signed(out, l.position);
        put_signed(out, l.line);
    }
    put_unsigned(out, info.variables.size());
    for (const debug_variable &v : info.variables) {
        put_text(out, v.name);
        out.push_back(v.type);
        put_signed(out, v.count);
        put_signed(out, v.address);
        put_signed(out, v.line);
    }
    put_big_endian(out, fnv1a_add(fnv1a_start, out.data(), out.size()), 8);
    return out;
}

bool decode_debug_file(const U1 *bytes, size_t size, U8 object_size, U8 object_checksum, debug_info &info,
                       std::string &reason)
{
    if (size > 0 && std::memcmp(bytes, magic, std::min(size, sizeof magic)) != 0) {
        reason = "not a debug file";
        return false;
    }
    if (size < header_size + trailer_size) {
        reason = "truncated";
        return false;
    }
    U8 version = load_big_endian(bytes + 6, 2);
    if (version < 1 || version > debug_file_version) {
        reason = "version " + std::to_string(version) + ", this program reads versions 1 to " +
                 std::to_string(debug_file_version);
        return false;
    }
    // The header and the trailer first: a file made for another object is
    // refused before its body costs anything.
    if (load_big_endian(bytes + size - trailer_size, 8) != fnv1a_add(fnv1a_start, bytes, size - trailer_size)) {
        reason = "corrupt (checksum mismatch)";
        return false;
    }
    if (load_big_endian(bytes + 8, 8) != object_size || load_big_endian(bytes + 16, 8) != object_checksum) {
        reason = "stale (made for another object file)";
        return false;
    }
    debug_info decoded;
    decoded.version = static_cast<U2>(version);
    body_reader in{bytes + header_size, bytes + size - trailer_size};
    if (!read_body(in, object_size, decoded)) {
        reason = in.reason;
        return false;
    }
    if (in.p != in.end) {
        reason = "corrupt (bytes after the end)";
        return false;
    }
    info = std::move(decoded);
    return true;
}

bool write_debug_file(const std::string &path, const debug_info &info, U8 object_size, U8 object_checksum)
{
    std::vector<U1> bytes = encode_debug_file(info, object_size, object_checksum);
    // The temporary file lies in the target's directory because rename does not work across file
    // systems. The process id keeps two processes from writing to the same one.
    std::string temporary = path + ".tmp" + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = write_all(fd, bytes);
    // Saved because close and unlink may overwrite errno, and the caller should see the first
    // failure.
    int saved = errno;
    // close can report a write error that was delayed, so it counts as a failure too.
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (written) saved = errno;
    unlink(temporary.c_str());
    errno = saved;
    return false;
}

bool read_regular_file(const std::string &path, size_t limit, std::vector<U1> &bytes, std::string &reason)
{
    // Without waiting: a FIFO would block the open until a writer comes.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = errno == ENOENT ? debug_file_missing : std::string("can't open: ") + std::strerror(errno);
        return false;
    }
    bool whole = read_whole_file(fd, limit, bytes, reason);
    close(fd);
    return whole;
}

bool read_debug_file(const std::string &path, U8 object_size, U8 object_checksum, debug_info &info, std::string &reason)
{
    std::vector<U1> bytes;
    return read_regular_file(path, largest_file, bytes, reason) &&
           decode_debug_file(bytes.data(), bytes.size(), object_size, object_checksum, info, reason);
}

bool source_matches(const debug_info &info, const U1 *bytes, size_t size)
{
    return info.version < 2 || (info.source_size == size && info.source_checksum == fnv1a_add(fnv1a_start, bytes, size));
}

bool is_debug_file(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    U1 start[sizeof magic];
    bool starts = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read(fd, start, sizeof start) == sizeof start &&
                  std::memcmp(start, magic, sizeof magic) == 0;
    close(fd);
    return starts;
}

const debug_line *line_at(const debug_info &info, S8 position)
{
    // Finds the first entry at or after position, but only an exact match counts: with entries at
    // 16 and 24, position 20 gives null. The result points into info.lines and is valid only while
    // that vector is unchanged.
    auto it = std::lower_bound(info.lines.begin(), info.lines.end(), position,
                               [](const debug_line &l, S8 p) { return l.position < p; });
    return it != info.lines.end() && it->position == position ? &*it : nullptr;
}
