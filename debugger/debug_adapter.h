// The debug adapter's entry point: w5db --dap.
#ifndef W5DB_DEBUG_ADAPTER_H
#define W5DB_DEBUG_ADAPTER_H

// Runs the adapter on standard input and output until the client disconnects
// or the input ends; the process's exit status.
int run_debug_adapter(int argc, char **argv);

#endif
