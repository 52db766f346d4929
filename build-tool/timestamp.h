// Modification times of sources recorded under ".timest" between builds.
#ifndef KILN_TIMESTAMP_H
#define KILN_TIMESTAMP_H

#include "w5types.h"

#include <string>

// 0 when ".timest" exists or was created, 1 otherwise.
S2 check_timestamp_dir();

// Runs "mkdir .timest"; 1 after a message when that fails.
S2 make_timestamp_dir();

// 1 after a message when the name contains "../", else 0.
S2 check_filename(const std::string &source);

// 0 up to date, 1 compile, 2 no timestamp possible (compile), -1 error.
S2 check_timestamp(const std::string &source);

#endif
