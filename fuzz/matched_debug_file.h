// Inputs that hold an object file and a debug file made to match it: the
// header names the object's size and checksum and the trailer's checksum is
// set, so crafted contents reach the consumers of decoded debug files.
#ifndef W5FUZZ_MATCHED_DEBUG_FILE_H
#define W5FUZZ_MATCHED_DEBUG_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

// Splits bytes: two bytes (big-endian) give the object's length, the object
// follows, then two bytes give the debug file's length and the debug file;
// what remains is returned in rest. Writes NAME.w5obj, NAME.w5dbg (matched)
// and a small NAME.w5asm into the scratch directory; false when the input is
// too short to hold the lengths.
bool write_matched_files(const char *name, const uint8_t *bytes, size_t size, std::string &rest);

// Points the stdio stream stderr at /dev/null: the warnings about unusable
// inputs are no findings. libFuzzer keeps the stream it took at its start
// and the sanitizers write to the descriptor, so their reports still show.
void quiet_standard_error();

#endif
