// The native-code mode (-J): code memory compiled once to the host's machine
// code after the program is loaded, one image that every CPU enters with its
// own record. Without a backend for the host the interpreter runs instead.
#ifndef W5VM_JIT_NATIVE_CODE_H
#define W5VM_JIT_NATIVE_CODE_H

#include "vm/cpu.h"
#include "w5types.h"

extern U1 native_code_requested;  // set by -J and -Jdump
extern U1 native_code_dump;       // set by -Jdump: each instruction's machine code on standard error
extern bool native_code_places;   // set for -P: the compilation keeps where each instruction's code lies

// The backend's name for the version line, nullptr when the host has none.
const char *native_code_backend();

// Compiles the loaded code memory; false when the host has no backend or the
// compilation fails (reason, or a warning that there is no backend, on
// standard error), and the interpreter runs.
bool compile_native_code();

// True once an image of the loaded code exists.
bool native_code_ready();

// The code position of the instruction whose machine code holds the host
// address; code_size for the image's own code (its entry and exit, the fault
// stubs and handlers, the code after the last instruction: all of it unless
// native_code_places was set for the compilation); -1 outside the image.
// Reads only tables that do not change while CPUs run: a signal handler may
// call it.
S8 native_code_position(const void *address);

// Runs the CPU from cpu.ep in the image until it ends; cpu.sp, cpu.ep,
// cpu.jumpstack_ind and the registers in the record are current afterwards.
void run_native_code(cpu_state &cpu);

// The work of the last compilation: the instructions it covered, the steps
// of its passes over the code (each bounded by a constant times the code's
// size in bytes) and the bytes of machine code it made.
struct native_compile_cost {
    U8 instructions;
    U8 steps;
    U8 machine_code_bytes;
};
native_compile_cost last_native_compile_cost();
// The bound on steps: at most this many per byte of code.
constexpr U8 native_compile_steps_per_code_byte = 16;

// Frees the image and its position table.
void release_native_code();

#endif
