// The object file (.w5obj): the contract between the assembler, the VM and
// the disassembler. Layout, all numbers big-endian:
//   header       magic (8 bytes), code size (8 bytes: the header and the
//                instructions, so code positions are file offsets)
//   code         instructions from position object_header_size on
//   "info"       one descriptor per variable: type byte, size (8 bytes)
//   "data"       data size (8 bytes, counting itself), then the variables'
//                initial values in descriptor order
// This header is the only place that knows the layout; everything that reads
// or writes object files goes through the reader and writer declared here.
#ifndef W5_OBJECT_FILE_H
#define W5_OBJECT_FILE_H

#include "w5types.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

constexpr S8 object_magic = static_cast<S8>(0xC0DEBABE00002019ULL);
constexpr S8 object_header_size = 16;                       // magic and code size
constexpr S8 object_code_start = object_header_size;         // position of the first instruction
constexpr S8 object_min_code_size = object_header_size + 1;  // one instruction at least
constexpr S8 object_marker_size = 4;
constexpr char object_info_marker[] = "info";
constexpr char object_data_marker[] = "data";
constexpr S8 object_descriptor_size = 9;                    // type byte and 8-byte size
constexpr S8 object_data_size_width = 8;                    // the data part's leading size field

// 64-bit FNV-1a over the object file's (unpacked) bytes, as a debug file
// records it to recognise the object file it belongs to.
U8 object_checksum(const U1 *bytes, U8 size);

struct object_descriptor {
    U1 type;   // data type code (format/data_types.h)
    S8 size;   // bytes
};

// ---- Writing

// What an object file holds apart from the fields the writer derives (magic,
// code size, data size).
struct object_image {
    const U1 *instructions;      // the code after the header, 8-byte arguments big-endian
    S8 instructions_size;
    const object_descriptor *variables;
    S8 variable_count;
    const U1 *values;            // initial values of all variables in order, big-endian
    S8 values_size;
};

// The part of the file a failing write was writing.
enum class object_part : U1 { none, code, info_marker, descriptor_type, descriptor_size, data_marker, data };

struct object_written {
    object_part failed;   // object_part::none when every write succeeded
    U8 size;              // bytes handed to the stream
    U8 checksum;          // object_checksum of those bytes
};

// Writes the object file to f and flushes it; a failed flush counts as a
// failed write of the data part.
object_written write_object_file(FILE *f, const object_image &image);

// The object file's bytes.
std::vector<U1> encode_object(const object_image &image);

// ---- Reading: step functions over the file's bytes, called in file order,
// so that each tool keeps its own checks and messages between the steps.

struct object_reader {
    const U1 *bytes;
    size_t size;
    size_t pos = 0;
};

// Takes n bytes (copied to to, unless to is nullptr); false and nothing
// taken when fewer remain.
bool take_bytes(object_reader &in, void *to, size_t n);
bool take_byte(object_reader &in, U1 &value);
bool take_s8(object_reader &in, S8 &value);   // big-endian

enum class header_fault : U1 { none, short_magic, wrong_magic, short_code_size };
// Reads the magic and the code size.
header_fault read_object_header(object_reader &in, S8 &code_size);

struct marker_check {
    S8 at;            // index of the first byte that is missing or wrong; -1 when the marker matched
    bool missing;     // the file ended there
    U1 byte;          // the wrong byte
};
// Reads marker[from...] (object_info_marker or object_data_marker).
marker_check read_marker(object_reader &in, const char *marker, S8 from = 0);

// The descriptor table ends at the "d" of the data marker, read as a type.
constexpr U1 descriptor_table_end = 'd';

enum class instruction_fault : U1 { none, short_opcode, unknown_opcode, past_code_size, short_argument };
// Checks the instruction at code position pos: code holds the file from its
// start, of which available bytes are present; the code part ends at code_size.
instruction_fault check_instruction(const U1 *code, S8 available, S8 code_size, S8 pos);

// Copies the checked instruction at from to to, 8-byte arguments in host order.
void decode_instruction(const U1 *from, U1 *to);

// ---- Capped reading of a stream (an unpacking pipe, a file)

// Bytes whose storage grows without being zeroed first (they are read over at once).
template <class T>
struct uninitialized_allocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = uninitialized_allocator<U>;
    };
    template <class U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using object_bytes = std::vector<U1, uninitialized_allocator<U1>>;

// The sizes a reader accepts; a stream that declares more ends there.
struct object_limits {
    S8 max_code_size;
    S8 max_data_size;
    S8 max_variables;
};

// The largest code and data the VM loads.
constexpr S8 object_max_code_size = 4294967296LL;
constexpr S8 object_max_data_size = 4294967296LL;

enum class stream_end : U1 {
    complete,     // everything the header and the descriptors declare was read
    short_read,   // the stream ended before (bytes holds what came)
    malformed,    // a field or a size beyond the limits stops the walk (bytes ends with it; the parser names it)
    oversized,    // the stream goes on after the declared end (bytes ends with the first byte after it)
    read_error,
};

// Reads the object file from f into bytes, walking the header and the
// descriptor table so that it never reads more than one byte past the
// declared end (16 bytes + code size + descriptors + data part).
stream_end read_object_stream(FILE *f, const object_limits &limits, object_bytes &bytes);

#endif
