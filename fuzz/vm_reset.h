// Returns the VM's machine-wide state to what a new process has, so that one
// fuzzing process can load and run many programs.
#ifndef W5FUZZ_VM_RESET_H
#define W5FUZZ_VM_RESET_H

// Frees code and data memory of the last program and empties the sizes and
// the variable table.
void release_program();

#endif
