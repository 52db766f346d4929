// Reading values out of one makefile line.
#ifndef KILN_VALUE_READER_H
#define KILN_VALUE_READER_H

#include "w5types.h"

#include <string>

// Index of the first c in text at or after start; -1 when there is none or
// start is not inside the text.
S8 search_char(const std::string &text, char c, S8 start);

// Reads a value from start: leading spaces skipped, double quotes not stored,
// outside quotes a space, ',' or ']' ends it, inside quotes ',' is dropped and
// ']' ends it. Returns 0 (stored in dest), -1 (start not inside the line) or
// 1 (more than limit - 1 characters, after a message). dest is empty on failure.
S2 get_assign(const std::string &line, std::string &dest, S8 limit, S8 start);

// Reads a quoted value from start: what precedes the opening quote is kept,
// the character after it is always taken, the next quote ends the value.
// Returns 0, -1 (start not inside the line, or no closing quote) or 1 (too long).
S2 get_assign_in_quote(const std::string &line, std::string &dest, S8 limit, S8 start);

// Drops the leading '$' of an environment reference.
void get_env_var(std::string &text);

// Cuts a line feed that ends the text.
void remove_newline(std::string &text);

#endif
