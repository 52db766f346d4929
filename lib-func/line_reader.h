// Line reader that accepts LF, CR, CR LF and LF CR as one line end.
#ifndef W5_LINE_READER_H
#define W5_LINE_READER_H

#include "w5types.h"

#include <cstdio>

// Reads one line into buf (size len, at least 2): at most len - 2 characters,
// a line end stored as one '\n', then NUL. Returns buf, or null at end of file.
U1 *fgets_uni(U1 *buf, S8 len, FILE *f);

#endif
