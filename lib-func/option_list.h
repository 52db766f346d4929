// A tool's options as one table: the full list that --help adds on standard
// error, and the names that an unknown option is compared with.
#ifndef W5_OPTION_LIST_H
#define W5_OPTION_LIST_H

#include <cstdio>
#include <span>
#include <string>

struct option_help {
    const char *name;   // as it is written, without its value
    const char *shown;  // with its value in the list; nullptr for a second name listed with the first
    const char *text;
};

// "options:" and a line for each listed option.
void print_option_list(std::FILE *out, std::span<const option_help> options);

// "unknown option 'WORD'", followed by "; did you mean 'NAME'?" when the
// name of an option is close to it (lib-func/closest_name.h).
std::string unknown_option_text(const char *word, std::span<const option_help> options);

#endif
