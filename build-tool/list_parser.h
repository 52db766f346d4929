// The three lists of a makefile: sources, includes and objects. A list runs
// over the following lines until an empty item or a line with '='.
#ifndef KILN_LIST_PARSER_H
#define KILN_LIST_PARSER_H

#include "w5types.h"

#include <string>
#include <vector>

// The keys of the lists, in the order they are handled.
std::vector<std::string> list_keys();

// Closes every open list.
void close_lists();

// Feeds the line to each list whose key it contains or that is open;
// returns 0, or 1 after a syntax message.
S2 parse_lists(const std::string &line);

#endif
