// Informational output that -q silences; errors and commands always print.
#ifndef KILN_OUTPUT_H
#define KILN_OUTPUT_H

// True while only commands and errors are printed.
extern bool quiet_output;

// printf to standard output unless quiet_output is set.
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
