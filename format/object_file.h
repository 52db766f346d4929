// The object file (.w5obj): the contract between the assembler, the VM and
// the disassembler.
#ifndef W5_OBJECT_FILE_H
#define W5_OBJECT_FILE_H

#include "w5types.h"

// 64-bit FNV-1a over the object file's (unpacked) bytes, as a debug file
// records it to recognise the object file it belongs to.
U8 object_checksum(const U1 *bytes, U8 size);

#endif
