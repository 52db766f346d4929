// Scalar types shared by the VM, the assembler, the modules and the build tool.
#ifndef W5TYPES_H
#define W5TYPES_H

#include <stdint.h>
#ifndef __cplusplus
#include <assert.h>
#endif

typedef uint8_t U1;
typedef int16_t S2;
typedef uint16_t U2;
typedef int32_t S4;
typedef int64_t S8;
typedef uint64_t U8;
typedef double F8;

static_assert(sizeof(S8) == 8, "S8 must be 8 bytes");
static_assert(sizeof(U8) == 8, "U8 must be 8 bytes");
static_assert(sizeof(F8) == 8, "F8 must be 8 bytes");

#endif
