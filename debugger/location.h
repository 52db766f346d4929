// Code locations as users name them in break, tbreak, until and list.
#ifndef W5DB_LOCATION_H
#define W5DB_LOCATION_H

#include "debugger/program_view.h"
#include "w5types.h"

#include <string>

struct location {
    S8 position;      // the instruction's code position
    S8 line;          // its source line, 0 when unknown
    S8 asked_line;    // the line asked for; differs from line when it had no code
};

// Resolves "*60" (a code position), "next" or ":next" (a label), "14" or
// "prog.w5asm:14" (a source line; one without code moves to the next line
// that has some). False with a one-line reason.
bool resolve_location(const program_view &view, const std::string &text, location &where, std::string &error);

#endif
