#include "vm/load_object.h"

#include "format/byteorder.h"
#include "lib-func/data_info.h"
#include "format/opcodes.h"
#include "lib-func/string.h"
#include "vm/config.h"
#include "vm/loaded_object.h"
#include "vm/state.h"
#include "vm/unpack_object.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Opcode byte stored after the code: it has no handler, so running off the
// end of the code reaches the interpreter's fatal handler.
constexpr U1 code_sentinel = 0xFF;

S2 fail(const char *message)
{
    std::printf("%s\n", message);
    return 1;
}

bool read_bytes(FILE *file, void *to, size_t n)
{
    return std::fread(to, 1, n, file) == n;
}

// Reads a big-endian S8.
bool read_s8(FILE *file, S8 &value)
{
    if (!read_bytes(file, &value, 8)) return false;
    value = conv_quadword(value);
    return true;
}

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

S2 read_header(FILE *file)
{
    S8 magic;
    if (!read_s8(file, magic)) return fail("error: can't load header!");
    if (magic != object_magic) return fail("ERROR: wrong header!");
    if (!read_s8(file, code_size)) return fail("error: can't load codesize!");
    if (code_size > max_code_size) {
        std::printf("ERROR: code_size to big: %lli, must be less than: %lli!\n", static_cast<long long>(code_size),
                    static_cast<long long>(max_code_size));
        return 1;
    }
    if (code_size < 17) {
        std::printf("ERROR: code_size too small: %lli, must be at least: 17!\n", static_cast<long long>(code_size));
        return 1;
    }
    return 0;
}

// Reads the instructions into code memory, converting 8-byte arguments to
// host order and marking where each instruction begins.
S2 read_code(FILE *file)
{
    size_t bytes = static_cast<size_t>(code_size);
    code = static_cast<U1 *>(std::calloc(bytes + 1, 1));
    code_starts = static_cast<U1 *>(std::calloc(bytes, 1));
    if (code == nullptr || code_starts == nullptr) {
        std::printf("ERROR: can't allocate %lli bytes for code!\n", static_cast<long long>(code_size));
        return 1;
    }
    code[code_size] = code_sentinel;
    S8 i = 16;
    do {
        U1 n;
        if (!read_bytes(file, &n, 1)) return fail("error: can't load opcode!");
        if (n >= OPCODE_COUNT) {
            std::printf("ERROR: unknown opcode: %i at code position: %lli!\n", n, static_cast<long long>(i));
            return 1;
        }
        if (instruction_length[n] > code_size - i) {
            std::printf("ERROR: instruction at code position: %lli runs past the code size: %lli!\n", static_cast<long long>(i),
                        static_cast<long long>(code_size));
            return 1;
        }
        code_starts[i] = 1;
        code[i++] = n;
        for (S2 j = 0; j < opcode[n].args; j++) {
            S8 width = arg_width(opcode[n].type[j]);
            if (width == 1) {
                if (!read_bytes(file, code + i, 1)) return fail("error: can't load opcode arg!");
                i += 1;
            } else if (width == 8) {
                S8 value;
                if (!read_s8(file, value)) return fail("error: can't load opcode arg!");
                std::memcpy(code + i, &value, 8);
                i += 8;
            }
        }
    } while (i < code_size);
    return 0;
}

// Reads the "info" marker and the variable descriptors up to the "d" of "data".
S2 read_info(FILE *file)
{
    const char marker[] = "info";
    for (int k = 0; k < 4; k++) {
        U1 b;
        if (!read_bytes(file, &b, 1)) return fail("error: can't load info header!");
        if (b != marker[k]) {
            std::printf("ERROR: wrong info header!\n");
            if (k == 0) std::printf("%i\n", b);
            return 1;
        }
    }
    data_mem_size = 0;
    for (;;) {
        U1 type;
        if (!read_bytes(file, &type, 1)) return fail("error: can't load data info!");
        if (type == 'd') return 0;
        if (data_info_ind + 1 >= data_info_capacity) {
            std::printf("ERROR: too many variables: the table holds %lli!\n", static_cast<long long>(data_info_capacity));
            return 1;
        }
        S8 size;
        if (!read_s8(file, size)) return fail("error: can't load data info!");
        if (size < 0) {
            std::printf("ERROR: variable %lli has a negative size: %lli!\n", static_cast<long long>(data_info_ind + 1),
                        static_cast<long long>(size));
            return 1;
        }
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

// Converts count big-endian elements of width bytes at p to host order.
void convert_elements(U1 *p, S8 count, S8 width)
{
    for (S8 k = 0; k < count; k++, p += width) {
        if (width == 2) {
            S2 v;
            std::memcpy(&v, p, 2);
            v = conv_word(v);
            std::memcpy(p, &v, 2);
        } else if (width == 4) {
            S4 v;
            std::memcpy(&v, p, 4);
            v = conv_doubleword(v);
            std::memcpy(p, &v, 4);
        } else if (width == 8) {
            S8 v;
            std::memcpy(&v, p, 8);
            v = conv_quadword(v);
            std::memcpy(p, &v, 8);
        }
    }
}

// Reads the rest of the "data" marker, allocates data memory with the stack
// slices and fills the variables element by element.
S2 read_data(FILE *file)
{
    const char marker[] = "ata";
    for (int k = 0; k < 3; k++) {
        U1 b;
        if (!read_bytes(file, &b, 1)) return fail(k < 2 ? "error: can't load data header!" : "error: can't data info header!");
        if (b != marker[k]) return fail("ERROR: wrong data header!");
    }
    if (!read_s8(file, data_size)) return fail("error: can't load data: SIZE!");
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
        if (!read_bytes(file, data + p, static_cast<size_t>(count * width))) {
            if (width < 8) return fail(short_read_message(entry.type));
            std::printf("error: can't load data: QUADWORD | DOUBLEFLOAT! index: %lli\n", static_cast<long long>(ind));
            return 1;
        }
        convert_elements(data + p, count, width);
        entry.offset = p;
        p += count * width;
        entry.end = p - 1;
        entry.type_size = width;
    }
    return 0;
}

S2 read_object(FILE *file)
{
    if (read_header(file) != 0 || read_code(file) != 0 || read_info(file) != 0) return 1;
    return read_data(file);
}

// Reads the object file; path is the file the user's program name found (the packed one if packed).
S2 read_and_close(FILE *file, const char *path)
{
    keep_loaded_object(file, path);
    S2 status = read_object(file);
    std::fclose(file);
    return status;
}

// Unpacks the packed file next to itself, reads the unpacked file and deletes it again.
S2 unpack_and_read(FILE *packed, const char *packed_path, const char *unpacked_path, const char *candidate2)
{
    if (!bounds_build && !silent_run) std::printf("loading packed object file...\n");
    std::fclose(packed);
    if (!unpack_object(packed_path)) {
        std::remove(unpacked_path);
        std::printf("load_object: ERROR: can't run bzip2 to unpack object code: '%s'!\n", candidate2);
        return 1;
    }
    FILE *file = std::fopen(unpacked_path, "rb");
    if (file == nullptr) {
        std::remove(unpacked_path);
        std::printf("ERROR: can't open object file '%s'!\n", unpacked_path);
        return 1;
    }
    S2 status = read_and_close(file, packed_path);
    std::remove(unpacked_path);
    return status;
}

S2 not_found(const char *object_path, const char *packed_path)
{
    if constexpr (bounds_build) {
        std::printf("ERROR: can't open packed object file '%s'!\n", packed_path);
        std::printf("ERROR: and can't open object file '%s'!\n", object_path);
    } else {
        std::printf("ERROR: can't open object file '%s'!\n", object_path);
        std::printf("Can't open an packed object file or object file in: '%s' !\n", packed_path);
    }
    return 1;
}

} // namespace

S2 load_object(const char *name)
{
    size_t length = std::strlen(name);
    if (length > 506) return fail("ERROR: filename too long!");
    char candidate1[520], candidate2[520];
    std::snprintf(candidate1, sizeof candidate1, "%s.w5obj", name);
    std::snprintf(candidate2, sizeof candidate2, "%s.w5obj.bz2", name);
    if (FILE *file = std::fopen(candidate1, "rb")) return read_and_close(file, candidate1);
    if (FILE *file = std::fopen(candidate2, "rb")) return unpack_and_read(file, candidate2, candidate1, candidate2);
    const char *home = get_home();
    if (bounds_build || home == nullptr) return not_found(candidate1, candidate2);

    const char *sandbox = "/w5vm/prog/";
    if (length + std::strlen(home) + std::strlen(sandbox) + 14 >= 512) return fail("ERROR: filename or sandbox root too long!");
    char candidate3[512], candidate4[512];
    std::snprintf(candidate3, sizeof candidate3, "%s%s%s.w5obj", home, sandbox, name);
    std::snprintf(candidate4, sizeof candidate4, "%s%s%s.w5obj.bz2", home, sandbox, name);
    if (FILE *file = std::fopen(candidate3, "rb")) return read_and_close(file, candidate3);
    if (FILE *file = std::fopen(candidate4, "rb")) return unpack_and_read(file, candidate4, candidate3, candidate2);
    return not_found(candidate1, candidate4);
}
