// Words and numbers of a command line.
#ifndef W5DB_WORDS_H
#define W5DB_WORDS_H

#include "w5types.h"

#include <string>

// text without the blanks at its ends.
std::string trim(const std::string &text);

// The first blank-separated word of text; rest gets what follows it, trimmed.
std::string first_word(const std::string &text, std::string &rest);

// A whole number: an optional sign, then decimal digits or 0x and hexadecimal
// digits. False when text holds anything else or the value does not fit.
bool parse_number(const std::string &text, S8 &value);

#endif
