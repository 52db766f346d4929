// Keys with one value: flags and the commands of the compilers and archiver.
#ifndef KILN_SINGLE_VALUES_H
#define KILN_SINGLE_VALUES_H

#include "w5types.h"

#include <string>
#include <vector>

// The single-value keys, in the order they are handled.
std::vector<std::string> single_value_keys();

// Reads every single-value key the line contains; returns 0, or 1 after a message.
S2 parse_single_values(const std::string &line);

#endif
