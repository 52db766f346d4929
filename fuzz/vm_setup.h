// The machine the VM fuzz targets load their inputs into.
#ifndef W5FUZZ_VM_SETUP_H
#define W5FUZZ_VM_SETUP_H

// Makes the scratch directory and sets up a silent machine with two CPUs and
// small stack slices, which keep the data memory of each input cheap.
void set_up_fuzz_vm();

#endif
