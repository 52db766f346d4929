// A bound on the nesting of a JSON text, checked before it is parsed: the
// parsed value is copied, compared and printed by recursive functions, so a
// message nested a million levels deep would overflow the stack. Messages
// of the language server and debug adapter protocols nest a few levels.
#ifndef W5_JSON_DEPTH_H
#define W5_JSON_DEPTH_H

#include <cstddef>
#include <string_view>

constexpr size_t max_json_depth = 64;

// True when no array or object of text lies more than max_depth levels
// deep; brackets inside strings do not count. Linear in the text's size.
bool json_nesting_within(std::string_view text, size_t max_depth = max_json_depth);

#endif
