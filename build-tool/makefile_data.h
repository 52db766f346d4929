// What the makefile says: target, lists, flags and tool commands.
#ifndef KILN_MAKEFILE_DATA_H
#define KILN_MAKEFILE_DATA_H

#include "w5types.h"

#include <string>

constexpr S4 list_slots = 100;      // slots of each of the three lists
constexpr S4 value_limit = 4096;    // longest value a makefile line can give, NUL included
constexpr S8 makefile_line = 4000;  // read buffer for one makefile line

struct makefile_data {
    U1 target_type;   // 0 not given, 1 executable, 2 library
    U1 build_type;    // 0 not given, 1 static, 2 shared (checked, not used)
    U1 strip_flag;    // 1: strip the target after linking
    std::string target_name;
    std::string sources[list_slots];
    S4 sources_ind;
    std::string includes[list_slots];
    S4 includes_ind;
    std::string objects[list_slots];
    S4 objects_ind;
    std::string cflags;
    std::string cxxflags;  // key "c++flags": reported, not used by the build
    std::string aflags;
    std::string lflags;
};

struct compilers {
    std::string ccompiler;
    std::string cxxcompiler;
    std::string archiver;
};

extern makefile_data parsed_line;
extern compilers comp;

// Lines read so far for each open list; 0 when the list is closed.
extern S2 sources_line;
extern S2 includes_line;
extern S2 objects_line;

// Empties the parser state: no target, empty lists, no flags, no tools.
void init_parser_state();

#endif
