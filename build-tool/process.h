// Running command lines through the shell, each in a process group of its
// own, so that a stop of the build ends the command with everything it started.
#ifndef KILN_PROCESS_H
#define KILN_PROCESS_H

#include <string>
#include <sys/types.h>

// Starts "/bin/sh -c command"; its standard output and error go to output_fd,
// or stay kilnmake's own when output_fd is -1. Returns the child's id, or -1
// after the system's error text with the prefix "run_shell:\n".
pid_t start_shell(const std::string &command, int output_fd);

// Waits for a child started by start_shell; returns its termination status.
int wait_shell(pid_t pid);

// Returns the command's termination status as the system reports it (0 is
// success), or -1 after a message when the shell cannot be run.
int run_process(const std::string &command);

#endif
