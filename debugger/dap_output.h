// The program's standard output and standard error under the debug adapter:
// pipes whose bytes become the client's output events.
#ifndef W5DB_DAP_OUTPUT_H
#define W5DB_DAP_OUTPUT_H

struct dap_adapter;

// Points descriptors 1 and 2 at pipes and starts the threads that read them;
// false with errno set.
bool capture_program_output(dap_adapter &a);

// Sends everything the program has written so far, before an event that
// must follow it (a stop, the end).
void flush_program_output(dap_adapter &a);

// Ends the capture: the last output is sent, the reading threads end.
void end_output_capture(dap_adapter &a);

#endif
