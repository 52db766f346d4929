/* A module that needs a variable no library defines: the dynamic loader
 * refuses to open it, and the VM's tests show the loader's reason. */
#include "w5module.h"

extern S8 w5_no_such_variable;

S8 *needed = &w5_no_such_variable;
