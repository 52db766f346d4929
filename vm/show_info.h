// The usage text, the start-up banner and the version line of w5vm.
#ifndef W5VM_SHOW_INFO_H
#define W5VM_SHOW_INFO_H

#include <span>

// The specified usage text on standard output.
void show_info();
// Every option with what it does, on standard error after the usage text.
void show_options();
// The names of the options as they are written, for the suggestion after an unknown one.
std::span<const char *const> option_names();
void show_banner();
// "w5vm 1.0.15" (or the bounds-checking build's name and version) and a newline.
void show_version();

#endif
