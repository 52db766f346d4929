#include "vm/load_object.h"

#include "format/byteorder.h"
#include "format/data_shortfall.h"
#include "format/file_names.h"
#include "format/object_file.h"
#include "format/opcodes.h"
#include "lib-func/data_info.h"
#include "lib-func/packed_object.h"
#include "lib-func/string.h"
#include "vm/config.h"
#include "vm/loaded_object.h"
#include "vm/state.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Opcode byte stored after the code: it has no handler, so running off the
// end of the code reaches the interpreter's fatal handler.
constexpr U1 code_sentinel = 0xFF;

S2 fail(const char *message)
{
    std::printf("%s\n", message);
    return 1;
}

// Clamps to INT64_MAX on overflow instead of wrapping to a negative number, which would pass the
// callers' "greater than max_data_size" tests. Both callers add sizes, so overflow is upward:
// INT64_MAX plus 1 stays INT64_MAX.
S8 saturating_add(S8 a, S8 b)
{
    S8 sum;
    return __builtin_add_overflow(a, b, &sum) ? INT64_MAX : sum;
}

S2 data_too_big(S8 size)
{
    std::printf("ERROR: data_mem_size to big: %lli, must be less than: %lli!\n", static_cast<long long>(size),
                static_cast<long long>(max_data_size));
    return 1;
}

S2 read_header(object_reader &in)
{
    switch (read_object_header(in, code_size)) {
    case header_fault::short_magic: return fail("error: can't load header!");
    case header_fault::wrong_magic: return fail("ERROR: wrong header!");
    case header_fault::short_code_size: return fail("error: can't load codesize!");
    case header_fault::none: break;
    }
    // The upper bound is tested before read_code allocates memory from code_size.
    if (code_size > max_code_size) {
        std::printf("ERROR: code_size to big: %lli, must be less than: %lli!\n", static_cast<long long>(code_size),
                    static_cast<long long>(max_code_size));
        return 1;
    }
    // code_size is signed, so a negative value passes the test above; this lower bound has to stop
    // it before read_code casts it to size_t.
    if (code_size < object_min_code_size) {
        std::printf("ERROR: code_size too small: %lli, must be at least: %lli!\n", static_cast<long long>(code_size),
                    static_cast<long long>(object_min_code_size));
        return 1;
    }
    return 0;
}

// Reads the instructions into code memory, converting 8-byte arguments to
// host order and marking where each instruction begins.
S2 read_code(object_reader &in)
{
    size_t bytes = static_cast<size_t>(code_size);
    // One byte more than code_size, so that the sentinel at index code_size lies inside the block.
    code = static_cast<U1 *>(std::calloc(bytes + 1, 1));
    code_starts = static_cast<U1 *>(std::calloc(bytes, 1));
    if (code == nullptr || code_starts == nullptr) {
        std::printf("ERROR: can't allocate %lli bytes for code!\n", static_cast<long long>(code_size));
        return 1;
    }
    code[code_size] = code_sentinel;
    S8 available = static_cast<S8>(in.size);
    // Code positions are offsets from the start of the file: the same i indexes the file bytes,
    // code and code_starts, and code_size counts the header too.
    S8 i = object_code_start;
    do {
        // Each instruction is checked before it is decoded, because decoding and the step to the
        // next position rely on a known opcode whose arguments are present.
        switch (check_instruction(in.bytes, available, code_size, i)) {
        case instruction_fault::short_opcode: return fail("error: can't load opcode!");
        case instruction_fault::unknown_opcode:
            std::printf("ERROR: unknown opcode: %i at code position: %lli!\n", in.bytes[i], static_cast<long long>(i));
            return 1;
        case instruction_fault::past_code_size:
            std::printf("ERROR: instruction at code position: %lli runs past the code size: %lli!\n", static_cast<long long>(i),
                        static_cast<long long>(code_size));
            return 1;
        case instruction_fault::short_argument: return fail("error: can't load opcode arg!");
        case instruction_fault::none: break;
        }
        decode_instruction(in.bytes + i, code + i);
        code_starts[i] = 1;
        i += instruction_length[code[i]];
    } while (i < code_size);
    in.pos = static_cast<size_t>(code_size);
    return 0;
}

// Reads the "info" marker and the variable descriptors up to the "d" of "data".
S2 read_info(object_reader &in)
{
    marker_check marker = read_marker(in, object_info_marker);
    if (marker.missing) return fail("error: can't load info header!");
    if (marker.at >= 0) {
        std::printf("ERROR: wrong info header!\n");
        if (marker.at == 0) std::printf("%i\n", marker.byte);
        return 1;
    }
    data_mem_size = 0;
    for (;;) {
        U1 type;
        if (!take_byte(in, type)) return fail("error: can't load data info!");
        // The end of the table is tested before the capacity, so a table filled to its last entry
        // still loads and just one more descriptor is refused.
        if (type == descriptor_table_end) return 0;
        // data_info_ind is the index of the last used entry, not a count. With it at 4, the next
        // descriptor goes to entry 5, which must be below the capacity.
        if (data_info_ind + 1 >= data_info_capacity) {
            std::printf("ERROR: too many variables: the table holds %lli!\n", static_cast<long long>(data_info_capacity));
            return 1;
        }
        S8 size;
        if (!take_s8(in, size)) return fail("error: can't load data info!");
        if (size < 0) {
            std::printf("ERROR: variable %lli has a negative size: %lli!\n", static_cast<long long>(data_info_ind + 1),
                        static_cast<long long>(size));
            return 1;
        }
        // The sum is checked before the entry is stored, so data_mem_size stays within
        // max_data_size and later additions start from a bounded value.
        S8 sum = saturating_add(data_mem_size, size);
        if (sum > max_data_size) return data_too_big(sum);
        data_info_ind++;
        data_info[data_info_ind].type = type;
        data_info[data_info_ind].size = size;
        data_mem_size = sum;
    }
}

const char *short_read_message(U1 type)
{
    switch (type) {
    case BYTE: return "error: can't load data: BYTE!";
    case WORD: return "error: can't load data: WORD!";
    default: return "error: can't load data: DOUBLEWORD!";
    }
}

// Copies count big-endian elements of width bytes from from to to, in host order.
void copy_elements(const U1 *from, U1 *to, S8 count, S8 width)
{
    if (width == 1) {
        std::memcpy(to, from, static_cast<size_t>(count));
        return;
    }
    // Elements go through a local with memcpy because file bytes need not be aligned for their
    // type. On a little-endian host the file bytes 01 02 become 02 01 in memory, the number 258.
    // Eight-byte floats are swapped as integers too, so their bit pattern is never interpreted.
    for (S8 k = 0; k < count; k++, from += width, to += width) {
        if (width == 2) {
            S2 v;
            std::memcpy(&v, from, 2);
            v = conv_word(v);
            std::memcpy(to, &v, 2);
        } else if (width == 4) {
            S4 v;
            std::memcpy(&v, from, 4);
            v = conv_doubleword(v);
            std::memcpy(to, &v, 4);
        } else {
            S8 v;
            std::memcpy(&v, from, 8);
            v = conv_quadword(v);
            std::memcpy(to, &v, 8);
        }
    }
}

// Reads the rest of the "data" marker, allocates data memory with the stack
// slices and fills the variables element by element. A variable whose values
// are missing is named on standard error with the file at path.
S2 read_data(object_reader &in, const char *path)
{
    marker_check marker = read_marker(in, object_data_marker, 1);
    if (marker.missing) return fail(marker.at < 3 ? "error: can't load data header!" : "error: can't data info header!");
    if (marker.at >= 0) return fail("ERROR: wrong data header!");
    if (!take_s8(in, data_size)) return fail("error: can't load data: SIZE!");
    const S8 variables_size = data_mem_size;
    const S8 values_size = static_cast<S8>(in.size - in.pos);
    data_mem_size = saturating_add(data_mem_size, stack_size * max_cpu);
    if (data_mem_size > max_data_size) return data_too_big(data_mem_size);
    data = static_cast<U1 *>(std::calloc(static_cast<size_t>(data_mem_size), 1));
    if (data == nullptr) {
        std::printf("ERROR: can't allocate %lli bytes for data!\n", static_cast<long long>(data_mem_size));
        return 1;
    }
    S8 p = 0;
    for (S8 ind = 0; ind <= data_info_ind; ind++) {
        struct data_info &entry = data_info[ind];
        S8 width = type_element_size(entry.type);
        if (width == 0) continue;
        S8 count = entry.size / width;
        const U1 *values = in.bytes + in.pos;
        if (!take_bytes(in, nullptr, static_cast<size_t>(count * width))) {
            report_data_shortfall(path, in.bytes, in.size, ind, variables_size, values_size);
            if (width < 8) return fail(short_read_message(entry.type));
            std::printf("error: can't load data: QUADWORD | DOUBLEFLOAT! index: %lli\n", static_cast<long long>(ind));
            return 1;
        }
        copy_elements(values, data + p, count, width);
        entry.offset = p;
        p += count * width;
        entry.end = p - 1;
        entry.type_size = width;
    }
    return 0;
}

const object_limits limits{max_code_size, max_data_size, data_info_capacity};

// Loads the object file's bytes and records which file was loaded.
S2 load_bytes(object_bytes &bytes, const char *path)
{
    object_reader in{bytes.data(), bytes.size()};
    if (read_header(in) != 0 || read_code(in) != 0 || read_info(in) != 0 || read_data(in, path) != 0) return 1;
    keep_loaded_object(bytes, path);
    return 0;
}

S2 read_plain(FILE *file, const char *path)
{
    object_bytes bytes;
    // Bytes after the declared end are no part of the program.
    if (read_object_stream(file, limits, bytes) == stream_end::oversized) bytes.pop_back();
    std::fclose(file);
    return load_bytes(bytes, path);
}

// Reads the packed file through bzip2 without unpacking it to a file.
S2 read_packed(FILE *packed, const char *packed_path, const char *candidate2)
{
    if (announces_packed_loading && !silent_run) std::printf("loading packed object file...\n");
    // The handle only proved that the file opens; unpacking works from the path.
    std::fclose(packed);
    object_bytes bytes;
    packed_read got = read_packed_object(packed_path, limits, bytes);
    if (!got.unpacked || got.end == stream_end::read_error) {
        std::printf("load_object: ERROR: can't run bzip2 to unpack object code: '%s'!\n", candidate2);
        return 1;
    }
    // Unlike a plain file, where the excess is dropped, a packed file with too many bytes is
    // refused.
    if (got.end == stream_end::oversized) {
        std::fprintf(stderr, "w5vm: packed object file '%s' unpacks to more bytes than its header and descriptors declare\n",
                     packed_path);
        return 1;
    }
    return load_bytes(bytes, packed_path);
}

S2 not_found(const char *object_path, const char *packed_path)
{
    if constexpr (names_packed_candidate_first) {
        std::printf("ERROR: can't open packed object file '%s'!\n", packed_path);
        std::printf("ERROR: and can't open object file '%s'!\n", object_path);
    } else {
        std::printf("ERROR: can't open object file '%s'!\n", object_path);
        std::printf("Can't open an packed object file or object file in: '%s' !\n", packed_path);
    }
    return 1;
}

// Loads the first candidate of name that opens: NAME.w5obj, NAME.w5obj.bz2,
// then both in the sandbox. -1 when none opens (object and packed then hold
// the paths a missing program's message names), else the load's status.
S2 load_first_candidate(const char *name, char (&object)[520], char (&packed)[520])
{
    char candidate2[520];
    std::snprintf(object, sizeof object, "%s%s", name, object_suffix);
    std::snprintf(candidate2, sizeof candidate2, "%s%s", name, packed_object_suffix);
    std::snprintf(packed, sizeof packed, "%s", candidate2);
    if (FILE *file = std::fopen(object, "rb")) return read_plain(file, object);
    if (FILE *file = std::fopen(candidate2, "rb")) return read_packed(file, candidate2, candidate2);
    const char *home = get_home();
    if (home == nullptr) return -1;

    const char *sandbox = "/w5vm/prog/";
    if (std::strlen(name) + std::strlen(home) + std::strlen(sandbox) + 14 >= 512)
        return names_sandbox_candidate ? fail("ERROR: filename or sandbox root too long!") : -1;
    char candidate3[512], candidate4[512];
    std::snprintf(candidate3, sizeof candidate3, "%s%s%s%s", home, sandbox, name, object_suffix);
    std::snprintf(candidate4, sizeof candidate4, "%s%s%s%s", home, sandbox, name, packed_object_suffix);
    if (FILE *file = std::fopen(candidate3, "rb")) return read_plain(file, candidate3);
    if (FILE *file = std::fopen(candidate4, "rb")) return read_packed(file, candidate4, candidate2);
    if constexpr (names_sandbox_candidate) std::snprintf(packed, sizeof packed, "%s", candidate4);
    return -1;
}

} // namespace

S2 load_object(const char *name)
{
    if (std::strlen(name) > 506) return fail("ERROR: filename too long!");
    char object[520], packed[520];
    S2 status = load_first_candidate(name, object, packed);
    // "prog.w5obj" runs prog when there is no "prog.w5obj.w5obj".
    std::string stem = program_name_of(name);
    if (status < 0 && !stem.empty()) {
        char stem_object[520], stem_packed[520];
        status = load_first_candidate(stem.c_str(), stem_object, stem_packed);
    }
    return status < 0 ? not_found(object, packed) : status;
}
