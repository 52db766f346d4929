// The names a disassembly gives to variables and labels: the program's own
// names from its debug file where they can stand in source and keep their
// meaning, made-up ones (v0, :L16) elsewhere.
#ifndef W5DIS_SOURCE_NAMES_H
#define W5DIS_SOURCE_NAMES_H

#include "disassembler/object_file.h"
#include "format/debug_symbols.h"

#include <map>
#include <string>
#include <vector>

struct named_label {
    std::string name;
    S8 line;   // line of the definition, 0 for a made-up label
};

struct source_names {
    std::vector<std::string> variables;              // one per variable of the object
    std::vector<S8> variable_lines;                  // declaration line, 0 when unknown
    std::map<S8, std::vector<named_label>> labels;   // code position -> labels there; uses name the first
    std::string source;                              // the source file, empty without debug information
};

// Names for object: every position in targets (sorted, each once) gets a
// label, every variable a name. is_start flags the positions where an
// instruction begins, and the end of the code. debug may be null.
source_names name_source(const object_file &object, const std::vector<S8> &targets, const std::vector<bool> &is_start,
                         const debug_symbols *debug);

#endif
