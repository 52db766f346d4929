// Build configuration of the VM: the ordinary build, or the bounds-checking
// build (W5_BOUNDS defined). Every difference between the two is a named
// flag or value here; the sources test the flags, never W5_BOUNDS.
#ifndef W5VM_CONFIG_H
#define W5VM_CONFIG_H

#include "w5types.h"

#ifdef W5_BOUNDS
constexpr bool bounds_build = true;
#else
constexpr bool bounds_build = false;
#endif

#ifdef W5_BOUNDS
#define W5VM_VERSION "1.0.5"
#else
#define W5VM_VERSION "1.0.15"
#endif

// Limits.
// The program's name in its messages.
constexpr const char *vm_tool_name = bounds_build ? "w5vm-bounds" : "w5vm";
constexpr S8 default_max_cpu = bounds_build ? 5 : 9;
constexpr S8 data_info_capacity = bounds_build ? 2048 : 4096;

// Every data access is checked against the declared variables.
constexpr bool checks_variable_bounds = bounds_build;
// A fatal error prints the "epos" line with the code position.
constexpr bool prints_fault_position = !bounds_build;
// The usage text shows "-args" (both builds accept it).
constexpr bool usage_shows_program_arguments = !bounds_build;
// Both builds also look for programs in the sandbox (~/w5vm/prog/); a
// missing program's message names the sandbox's packed candidate, and a
// sandbox path too long is an error.
constexpr bool names_sandbox_candidate = !bounds_build;
// "loading packed object file..." is printed before unpacking.
constexpr bool announces_packed_loading = !bounds_build;
// A missing program names the packed candidate first ("can't open packed object file").
constexpr bool names_packed_candidate_first = bounds_build;
// Module names get the library suffix ".so" appended (the other form is
// tried when that fails).
constexpr bool appends_module_suffix = !bounds_build;
// Interrupt 0 functions 24 and 25: the stop-watch.
constexpr bool has_stop_watch = !bounds_build;
// Interrupt 0 function 26: the check that the stack is empty.
constexpr bool has_empty_stack_check = !bounds_build;
// Interrupt 0's stack report says whether the stack is empty.
constexpr bool reports_stack_content = !bounds_build;
// The banner's and the usage text's wording.
constexpr const char *banner_motto = bounds_build ? ">>> supermodified <<<\n" : ">>> superpowered <<<\n";
constexpr const char *banner_build_line = bounds_build ? ">> boundscheck <<\n" : "\n";

#endif
