// The label table: definitions, references and the second pass.
#ifndef W5ASM_LABELS_H
#define W5ASM_LABELS_H

#include "w5types.h"

// Index of the first label named name, or -1.
S8 find_label(const U1 *name);

// Creates the next label entry for the name in argument arg of the current
// line; -1 after a message when the name is too long or the table is full.
S8 add_label(const U1 *name, S8 pos, S2 arg);

// Sets a label's position to code_ind, creating it when it is new.
S2 define_label(const U1 *name);

// Replaces every label index in the code by the label's position. Returns 1
// when a referenced label was never defined.
S2 write_code_labels();

// Reports every reference to a label that was never defined, for a source
// pass with errors (its code may be incomplete, so nothing is written).
void check_code_labels();

#endif
