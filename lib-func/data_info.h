// The variable record the assembler and the VM keep for each variable.
#ifndef W5_DATA_INFO_H
#define W5_DATA_INFO_H

#include "format/data_types.h"
#include "w5types.h"

struct data_info {
    U1 name[512];
    S8 offset;
    S8 size;
    S8 end;
    S8 type_size;
    U1 type;
    U1 value_str[512];
    U1 type_str[2];
    U1 constant;
};

#endif
