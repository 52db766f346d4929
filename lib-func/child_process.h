// Running an outside program directly, without a shell.
#ifndef W5_CHILD_PROCESS_H
#define W5_CHILD_PROCESS_H

// Starts argv[0], found through PATH, with the arguments argv[1...] (null
// terminated) as separate words, and waits for it. True when it ran and
// ended with status 0.
bool run_child(char *const argv[]);

#endif
