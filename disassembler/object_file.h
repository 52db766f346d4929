// An object file read into memory and checked, for tools that print it.
#ifndef W5DIS_OBJECT_FILE_H
#define W5DIS_OBJECT_FILE_H

#include "format/object_file.h"
#include "w5types.h"

#include <string>
#include <vector>

struct object_variable {
    U1 type;
    S8 size;
    S8 address;              // offset in the VM's variable area
    std::vector<U1> bytes;   // initial value, big-endian as in the file
};

struct object_file {
    std::vector<U1> code;    // whole code part, header included; 8-byte arguments big-endian
    std::vector<object_variable> variables;
};

// The n bytes at p as a big-endian number.
S8 read_big_endian(const U1 *p, int n);

// Reads the bytes of path; a name ending in ".bz2" is unpacked through bzip2.
// Returns false after printing a message.
bool read_file_bytes(const std::string &path, object_bytes &bytes);

// Parses and checks the bytes of the object file at path. Returns false
// after printing a message naming what is wrong.
bool parse_object(const std::string &path, const object_bytes &bytes, object_file &object);

#endif
