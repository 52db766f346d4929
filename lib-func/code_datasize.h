// Size reports in units of powers of 1024.
#ifndef W5_CODE_DATASIZE_H
#define W5_CODE_DATASIZE_H

#include "w5types.h"

#include <cstdio>

void show_code_data_size(S8 code_size, S8 data_size, FILE *out = stdout);
void show_filesize(S8 file_size, FILE *out = stdout);

#endif
