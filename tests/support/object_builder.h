// Writes object files byte by byte for tests that do not go through w5asm.
#ifndef W5_TEST_OBJECT_BUILDER_H
#define W5_TEST_OBJECT_BUILDER_H

#include "format/object_file.h"
#include "w5types.h"

#include <initializer_list>
#include <string>
#include <vector>

struct object_builder {
    std::vector<U1> code;                          // instructions, after the header
    std::vector<std::pair<U1, S8>> info;           // type code and size of each variable
    std::vector<U1> values;                        // initial values, big-endian

    // Code position of the next instruction.
    S8 here() const { return object_code_start + static_cast<S8>(code.size()); }
    // Appends an instruction with its arguments in order; returns its position.
    S8 op(U1 opcode, std::initializer_list<S8> args = {});
    // Overwrites argument number arg_index of the instruction at position at.
    void patch(S8 at, int arg_index, S8 value);
    // Appends a variable of the given type with its elements; returns its data address.
    S8 var(U1 type, std::initializer_list<S8> elements);
    S8 var_doubles(std::initializer_list<F8> elements);
    // A BYTE variable holding the text and a terminating 0.
    S8 var_string(const std::string &text);
    // The whole file.
    std::vector<U1> bytes() const;

private:
    S8 data_end = 0;
};

// Appends v to out as n big-endian bytes.
void put_big_endian(std::vector<U1> &out, S8 v, int n);

#endif
