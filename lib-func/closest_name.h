// The closest known name to a word that is not one: the suggestion of
// "unknown option" warnings.
#ifndef W5_CLOSEST_NAME_H
#define W5_CLOSEST_NAME_H

#include <cstddef>

// The name among count names closest to word, or nullptr when none is a
// likely slip of the keyboard. Letters match without regard to case; the
// other edits (a character added, left out, changed, or two neighbours
// swapped) count 1 each, and at most (length of word - 1) / 2 of them are
// allowed. Of equally close names the first wins.
const char *closest_name(const char *word, const char *const *names, size_t count);

#endif
