// The end of a w5vm process, once CPU 0 has ended or the user stopped it:
// every exit path writes out what the program wrote, and a standard output
// that could not be written makes the exit status non-zero.
#ifndef W5VM_PROCESS_EXIT_H
#define W5VM_PROCESS_EXIT_H

// Flushes every stdio stream: standard output (keeping why it failed, for
// checked_output_status) and the files the modules write.
void write_out_streams();

// Flushes standard output; status when it could be written, otherwise a
// message naming tool on standard error and 1 in place of a status of 0.
int checked_output_status(int status, const char *tool);

// Ends the process while other CPUs may still run: flushes every stdio
// stream (standard output and the files the modules write), then ends at
// once without releasing what those CPUs may still use. A CPU blocked in a
// read or write of a stream holds that stream, and the flush waits for it.
[[noreturn]] void end_process_with_cpus_running(int status);

#endif
