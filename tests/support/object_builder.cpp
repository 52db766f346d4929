/*
 * Builds an object file in memory: op and patch fill the code bytes, the var functions append
 * matching entries to info and values, and bytes hands all three to encode_object. Code arguments
 * and numeric initial values pass through put_big_endian, so they share one byte order. A
 * variable's address is the sum of the sizes added before it, so variables lie in data in the
 * order of the calls.
 */
#include "tests/support/object_builder.h"

#include "format/byteorder.h"
#include "format/object_file.h"
#include "format/opcodes.h"
#include "lib-func/data_info.h"

#include <cstring>
#include <stdexcept>

void put_big_endian(std::vector<U1> &out, S8 v, int n)
{
    out.resize(out.size() + static_cast<size_t>(n));
    store_big_endian(out.data() + out.size() - n, static_cast<U8>(v), n);
}

S8 object_builder::op(U1 number, std::initializer_list<S8> args)
{
    S8 at = here();
    code.push_back(number);
    // A number outside the opcode table becomes a lone byte and its args are dropped, as no
    // argument types are known for it.
    if (number >= OPCODE_COUNT) return at;
    const struct opcode &o = opcode[number];
    if (static_cast<S2>(args.size()) != o.args) throw std::invalid_argument("wrong argument count");
    int j = 0;
    for (S8 a : args) put_big_endian(code, a, static_cast<int>(arg_width(o.type[j++])));
    return at;
}

void object_builder::patch(S8 at, int arg_index, S8 value)
{
    // at must be a position that op returned for a known opcode: the byte found there selects the
    // argument widths.
    size_t p = static_cast<size_t>(at - object_code_start);
    const struct opcode &o = opcode[code[p]];
    size_t pos = p + 1;
    for (int j = 0; j < arg_index; j++) pos += static_cast<size_t>(arg_width(o.type[j]));
    std::vector<U1> field;
    int width = static_cast<int>(arg_width(o.type[arg_index]));
    put_big_endian(field, value, width);
    std::memcpy(&code[pos], field.data(), field.size());
}

S8 object_builder::var(U1 type, std::initializer_list<S8> elements)
{
    S8 address = data_end;
    S8 width = type_element_size(type);
    // Two WORD elements of 2 bytes give size 4, so the next variable's address is 4 higher.
    for (S8 e : elements) put_big_endian(values, e, static_cast<int>(width));
    S8 size = width * static_cast<S8>(elements.size());
    info.emplace_back(type, size);
    data_end += size;
    return address;
}

S8 object_builder::var_doubles(std::initializer_list<F8> elements)
{
    S8 address = data_end;
    for (F8 d : elements) {
        S8 bits;
        // Copies the bit pattern; a cast to S8 would drop the fraction.
        std::memcpy(&bits, &d, 8);
        put_big_endian(values, bits, 8);
    }
    S8 size = 8 * static_cast<S8>(elements.size());
    info.emplace_back(DOUBLEFLOAT, size);
    data_end += size;
    return address;
}

S8 object_builder::var_string(const std::string &text)
{
    S8 address = data_end;
    for (unsigned char c : text) values.push_back(c);
    values.push_back(0);
    // The terminator counts: "out.txt" takes 8 bytes, and an empty text still takes 1.
    S8 size = static_cast<S8>(text.size()) + 1;
    info.emplace_back(BYTE, size);
    data_end += size;
    return address;
}

std::vector<U1> object_builder::bytes() const
{
    std::vector<object_descriptor> variables;
    for (auto &[type, size] : info) variables.push_back({type, size});
    return encode_object({code.data(), static_cast<S8>(code.size()), variables.data(), static_cast<S8>(variables.size()),
                          values.data(), static_cast<S8>(values.size())});
}
