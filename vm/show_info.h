// The usage text, the start-up banner and the version line of w5vm.
#ifndef W5VM_SHOW_INFO_H
#define W5VM_SHOW_INFO_H

void show_info();
void show_banner();
// "w5vm 1.0.15" (or the bounds-checking build's name and version) and a newline.
void show_version();

#endif
