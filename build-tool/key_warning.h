// Warnings for "key = value" lines whose key kilnmake does not know, so that
// a typo (cflag for cflags) does not quietly build without the value.
#ifndef KILN_KEY_WARNING_H
#define KILN_KEY_WARNING_H

#include "w5types.h"

#include <string>

// The known key nearest to word (by edits, ignoring case), or empty when
// none is near enough to be the one meant.
std::string nearest_key(const std::string &word);

// For a line with '=' that holds no key (and is no comment or block line):
// "<makefile>:<number>: warning: unknown key '<word>'; did you mean '<key>'?"
// on standard error, the word being what precedes the '='.
void warn_unknown_key(const char *makefile, S8 number, const std::string &line);

#endif
