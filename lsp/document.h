// An open source file as the editor sees it: its text, its lines and the
// conversion between the editor's positions (line and character) and byte
// offsets into the text.
#ifndef W5LSP_DOCUMENT_H
#define W5LSP_DOCUMENT_H

#include "w5types.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How the editor counts the characters of a line: UTF-16 code units (the
// protocol's default) or UTF-8 bytes, when the client offers that.
enum position_encoding : U1 { POSITIONS_UTF16, POSITIONS_UTF8 };

struct text_position {
    S8 line = 0;        // from 0
    S8 character = 0;   // from 0, in the position encoding's units
};

struct document {
    std::string text;
    std::vector<size_t> line_starts{0};   // byte offset of each line; a line end is LF, CR LF or CR
    S8 version = 0;
};

// Sets the text and its line table.
void set_text(document &d, std::string text);

// The byte offset of a position. A line past the last is the end of the
// text, a character past the line's end is that end (the protocol's rule).
size_t offset_of(const document &d, text_position p, position_encoding encoding);

// The position of a byte offset on its line (offset at most the text's size).
text_position position_of(const document &d, size_t offset, position_encoding encoding);

// A line's text without its line end (an empty view past the last line).
std::string_view line_text(const document &d, S8 line);

// The character count of the first bytes of a line, in the encoding's units.
S8 characters_in(std::string_view line_start, position_encoding encoding);

// Replaces the text between two positions (an incremental change); the
// start and end are put in order when the editor sends them reversed.
void replace_range(document &d, text_position start, text_position end, std::string_view with,
                   position_encoding encoding);

#endif
