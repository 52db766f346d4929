// The message of a reader that finds an object file's data part shorter or
// longer than its variables: which file, which variable, how many bytes.
#ifndef W5_DATA_SHORTFALL_H
#define W5_DATA_SHORTFALL_H

#include "w5types.h"

#include <cstddef>
#include <string>

// Prints on standard error that the data part of the object file at path
// (whose bytes are given) holds found bytes where its variables take
// expected, naming variable (by its name when the debug file beside the
// object file belongs to it, else by its number; -1 for none).
void report_data_shortfall(const std::string &path, const U1 *bytes, size_t size, S8 variable, S8 expected, S8 found);

#endif
