// Standard input as the VM reads it: through one buffer of its own over file
// descriptor 0 rather than the stdio stream, shared by the CPUs' console
// reads and the Ctrl-C question. While the question waits for its answer no
// CPU takes input, so the answer never reaches a program and a program's
// pending read goes on with the input that follows the answer.
#ifndef W5VM_CONSOLE_READER_H
#define W5VM_CONSOLE_READER_H

// Reads one line into line, at most bound - 1 bytes and the terminating 0;
// the newline stays in the line when it fits. False when nothing could be
// read (end of input or a read error).
bool console_read_line(char *line, int bound);

// The next byte of input, or -1 at end of input or after a read error.
int console_read_char();

// From now on the CPUs' reads wait until the Ctrl-C question has its
// answer; called before the question is shown.
void console_hold_for_question();

// The Ctrl-C question's answer: skips white space, reads one word and
// returns its first character, or -1 when no answer can be read. Only one
// thread asks at a time.
int console_read_answer();

// After an answer that lets the program go on: the CPUs' reads go on. (An
// answer that ends the VM keeps them waiting, so that no CPU takes input or
// ends the run before the process is gone.)
void console_release_after_question();

// Why the last read found no more input: 0 for the end of input, otherwise
// the read's error number.
int console_end_reason();

// Forgets what was read ahead and a seen end of input, for a new run on
// what file descriptor 0 is then; while no CPU runs.
void reset_console_input();

#endif
