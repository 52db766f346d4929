// SIGINT and SIGTERM end the whole build: the handler notes the signal and
// passes it on to the process group of every running command (a second
// stop signal as SIGKILL).
#ifndef KILN_SIGNALS_H
#define KILN_SIGNALS_H

#include <sys/types.h>

// Most commands that run at once (the limit of -j).
constexpr int max_running = 256;

// Installs the handlers (without restarting interrupted calls).
void install_stop_handlers();

// The signal that stopped the build, 0 while none arrived.
int stop_signal();

// Blocks the two signals while a command is started and registered, so that
// the handler never misses a group.
void block_stop_signals();
void unblock_stop_signals();

// Registers a running command's process group (its leader's id) and removes
// it; both are called with the signals blocked.
void track_group(pid_t group);
void untrack_group(pid_t group);

#endif
