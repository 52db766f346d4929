// The usage text, the start-up banner and the version line of w5vm.
#ifndef W5VM_SHOW_INFO_H
#define W5VM_SHOW_INFO_H

#include "lib-func/option_list.h"

#include <span>

// The usage text on standard output, word for word as it has always been.
void show_info();
// Every option with what it does, on standard error after the usage text.
void show_options();
// The options, for the suggestion after an unknown one.
std::span<const option_help> vm_options();
void show_banner();
// "w5vm 1.0.15" (or the bounds-checking build's name and version) and a newline.
void show_version();

#endif
