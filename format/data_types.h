// The data types of the object file's variables: their type codes (the type
// byte of a descriptor), element sizes and declaration letters.
#ifndef W5_DATA_TYPES_H
#define W5_DATA_TYPES_H

#include "w5types.h"

// Data type codes (the type byte of an object file's info part).
enum : U1 {
    BYTE = 8,
    WORD = 9,
    DOUBLEWORD = 10,
    QUADWORD = 11,
    DOUBLEFLOAT = 12,
};

// Element size of a data type code, 0 for codes outside 8 to 12.
constexpr S8 type_element_size(U1 type)
{
    switch (type) {
    case BYTE: return 1;
    case WORD: return 2;
    case DOUBLEWORD: return 4;
    case QUADWORD:
    case DOUBLEFLOAT: return 8;
    default: return 0;
    }
}

// The letter that declares a data type in assembly source, '?' for codes
// outside 8 to 12.
constexpr char data_type_letter(U1 type)
{
    switch (type) {
    case BYTE: return 'B';
    case WORD: return 'W';
    case DOUBLEWORD: return 'D';
    case QUADWORD: return 'Q';
    case DOUBLEFLOAT: return 'F';
    default: return '?';
    }
}

#endif
