// The usage text and the start-up banner of w5vm.
#ifndef W5VM_SHOW_INFO_H
#define W5VM_SHOW_INFO_H

void show_info();
void show_banner();

#endif
