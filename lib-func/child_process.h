// Running an outside program directly, without a shell.
#ifndef W5_CHILD_PROCESS_H
#define W5_CHILD_PROCESS_H

#include <cstdio>
#include <sys/types.h>

// Starts argv[0], found through PATH, with the arguments argv[1...] (null
// terminated) as separate words, and waits for it. True when it ran and
// ended with status 0.
bool run_child(char *const argv[]);

// A child whose standard output this process reads.
struct child_output {
    FILE *out;
    pid_t pid;
};

// Starts argv like run_child with its standard output on a pipe; false when
// it cannot start.
bool open_child_output(char *const argv[], child_output &child);

// Closes the pipe and waits for the child. True when it ended with status 0,
// or was ended by the closed pipe because the reader had read enough.
bool close_child_output(child_output &child);

#endif
