// The names of a program's files: NAME.w5obj (the object file), NAME.w5obj.bz2
// (the packed object file, as bzip2 names what it compresses) and NAME.w5dbg
// (the debug file beside either). Every tool derives the names from here.
#ifndef W5_FILE_NAMES_H
#define W5_FILE_NAMES_H

#include <string>

constexpr char object_suffix[] = ".w5obj";
constexpr char packed_suffix[] = ".bz2";
constexpr char packed_object_suffix[] = ".w5obj.bz2";
constexpr char debug_suffix[] = ".w5dbg";

// NAME.w5obj, NAME.w5obj.bz2 and NAME.w5dbg for the program NAME.
std::string object_file_name(const std::string &name);
std::string packed_object_file_name(const std::string &name);
std::string debug_file_name(const std::string &name);

// True when path names a packed file (ends in ".bz2"), which readers unpack through bzip2.
bool is_packed_name(const std::string &path);

// The program's name in a path that ends in ".w5obj" or ".w5obj.bz2" with
// something before it; an empty string for any other path.
std::string program_name_of(const std::string &path);

// The debug file that belongs beside the object file at path: NAME.w5dbg for
// NAME.w5obj and NAME.w5obj.bz2, path + ".w5dbg" for any other name.
std::string debug_file_beside(const std::string &object_path);

#endif
