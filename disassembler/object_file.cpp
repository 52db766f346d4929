#include "disassembler/object_file.h"

#include "format/byteorder.h"
#include "format/data_shortfall.h"
#include "format/data_types.h"
#include "format/file_names.h"
#include "format/object_file.h"
#include "format/opcodes.h"
#include "lib-func/packed_object.h"

#include <cstdio>

namespace {
bool fail(const char *message)
{
    std::printf("ERROR: %s\n", message);
    return false;
}

// w5dis reads what the ordinary VM loads.
constexpr S8 max_variables = 4096;
constexpr object_limits limits{object_max_code_size, object_max_data_size, max_variables};
// The first variable whose bytes end beyond the first found bytes of data, or -1.
S8 first_beyond(const object_file &object, S8 found)
{
    for (size_t i = 0; i < object.variables.size(); i++)
        if (object.variables[i].address + object.variables[i].size > found) return static_cast<S8>(i);
    return -1;
}
} // namespace

S8 read_big_endian(const U1 *p, int n)
{
    return static_cast<S8>(load_big_endian(p, n));
}

bool read_file_bytes(const std::string &path, object_bytes &bytes)
{
    if (is_packed_name(path)) {
        FILE *probe = std::fopen(path.c_str(), "rb");
        if (probe == nullptr) {
            std::printf("ERROR: can't open packed object file '%s'!\n", path.c_str());
            return false;
        }
        std::fclose(probe);
        packed_read got = read_packed_object(path.c_str(), limits, bytes);
        if (!got.unpacked || got.end == stream_end::read_error) {
            std::printf("ERROR: can't run bzip2 to unpack object code: '%s'!\n", path.c_str());
            return false;
        }
        // The parser reports the extra byte as a data part of the wrong length.
        if (got.end == stream_end::oversized)
            std::fprintf(stderr, "w5dis: packed object file '%s' unpacks to more bytes than its header and descriptors declare\n",
                         path.c_str());
        return true;
    }
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::printf("ERROR: can't open object file '%s'!\n", path.c_str());
        return false;
    }
    read_object_stream(f, limits, bytes);
    std::fclose(f);
    return true;
}

bool parse_object(const std::string &path, const object_bytes &bytes, object_file &object)
{
    object_reader in{bytes.data(), bytes.size()};
    S8 code_size = 0;
    switch (read_object_header(in, code_size)) {
    case header_fault::short_magic: return fail("can't load header!");
    case header_fault::wrong_magic: return fail("wrong header!");
    case header_fault::short_code_size: return fail("can't load codesize!");
    case header_fault::none: break;
    }
    if (code_size < object_min_code_size) return fail("code size below one instruction!");
    if (static_cast<uint64_t>(code_size) > bytes.size()) return fail("code size beyond the end of the file!");
    object.code.assign(bytes.begin(), bytes.begin() + code_size);
    for (S8 p = object_code_start; p < code_size;) {
        switch (check_instruction(object.code.data(), code_size, code_size, p)) {
        case instruction_fault::unknown_opcode:
            std::printf("ERROR: unknown opcode %i at code position %lli!\n", object.code[static_cast<size_t>(p)],
                        static_cast<long long>(p));
            return false;
        case instruction_fault::short_opcode:
        case instruction_fault::short_argument:
        case instruction_fault::past_code_size: return fail("instruction runs past the code size!");
        case instruction_fault::none: break;
        }
        p += instruction_length[object.code[static_cast<size_t>(p)]];
    }
    in.pos = static_cast<size_t>(code_size);
    if (read_marker(in, object_info_marker).at >= 0) return fail("wrong info header!");
    S8 address = 0;
    for (;;) {
        U1 type;
        if (!take_byte(in, type)) return fail("can't load data info!");
        if (type == descriptor_table_end) break;
        S8 size;
        if (!take_s8(in, size)) return fail("can't load data info!");
        if (type_element_size(type) == 0) return fail("unknown data type in the info part!");
        if (size < 0 || size % type_element_size(type) != 0) return fail("variable size is not a whole number of elements!");
        if (size > static_cast<S8>(bytes.size())) return fail("variable size beyond the end of the file!");
        object.variables.push_back({type, size, address, {}});
        address += size;
    }
    if (read_marker(in, object_data_marker, 1).at >= 0) return fail("wrong data header!");
    S8 data_size;
    if (!take_s8(in, data_size)) return fail("can't load data: SIZE!");
    if (data_size != address + object_data_size_width || in.size - in.pos != static_cast<size_t>(address)) {
        const bool size_differs = data_size != address + object_data_size_width;
        // A size field below its own width holds no data (and the lowest number has no difference).
        const S8 found = !size_differs ? static_cast<S8>(in.size - in.pos)
                         : data_size < object_data_size_width ? 0 : data_size - object_data_size_width;
        report_data_shortfall(path, bytes.data(), bytes.size(), first_beyond(object, found), address, found);
        return fail(size_differs ? "data size does not match the variables!" : "data part length does not match the variables!");
    }
    for (auto &v : object.variables) {
        v.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(in.pos),
                       bytes.begin() + static_cast<std::ptrdiff_t>(in.pos + static_cast<size_t>(v.size)));
        in.pos += static_cast<size_t>(v.size);
    }
    return true;
}
