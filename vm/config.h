// Build configuration of the VM: the ordinary build, or the bounds-checking
// build (W5_BOUNDS defined) with its own version and limits.
#ifndef W5VM_CONFIG_H
#define W5VM_CONFIG_H

#include "w5types.h"

#ifdef W5_BOUNDS
constexpr bool bounds_build = true;
#define W5VM_VERSION "1.0.5"
constexpr S8 default_max_cpu = 5;
constexpr S8 data_info_capacity = 2048;
#else
constexpr bool bounds_build = false;
#define W5VM_VERSION "1.0.15"
constexpr S8 default_max_cpu = 9;
constexpr S8 data_info_capacity = 4096;
#endif

#endif
