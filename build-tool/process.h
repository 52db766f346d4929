// Running one command line through the shell.
#ifndef KILN_PROCESS_H
#define KILN_PROCESS_H

#include <string>

// Returns the command's termination status as the system reports it (0 is
// success), or -1 after a message when the shell cannot be run.
int run_process(const std::string &command);

#endif
