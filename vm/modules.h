// The module table: 32 slots of one shared library and 256 bound functions.
#ifndef W5VM_MODULES_H
#define W5VM_MODULES_H

#include "vm/module_descriptions.h"
#include "w5module.h"
#include "w5types.h"

constexpr S8 module_slots = 32;
constexpr S8 module_funcs = 256;

struct module {
    U1 name[512];          // full library file name; empty for a free slot
    void *lptr;            // library handle
    w5_module_func func[module_funcs];
    // How compiled code may call each bound function besides the service
    // (vm/module_descriptions.h): its kind, and with a direct kind its C function.
    U1 native_kind[module_funcs];
    void *direct[module_funcs];
};

extern module modules[module_slots];
extern S8 modules_ind;

// True for a slot number 0 to 31.
inline bool module_slot_valid(S8 ind) { return ind >= 0 && ind < module_slots; }

void init_modules();
S2 load_module(const U1 *name, S8 ind);
S2 set_module_func(S8 ind, S8 func_ind, const U1 *func_name);
U1 *call_module_func(S8 ind, S8 func_ind, U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data);
// Gives every loaded library the current size of data memory (modules loaded
// by -M before the program's data memory existed learn it here).
void share_data_memory_size_with_modules();
// From now on a call excludes a load, bind or release of its slot on another
// CPU (until then calls take no lock). Called before a second CPU starts.
// Direct calls of compiled code take no lock: they are forgotten here and
// not recorded by later binds, so those calls take the service. The lock
// lasts until free_modules has released every slot.
void lock_module_calls();
void free_module(S8 ind);
void free_modules();

#endif
