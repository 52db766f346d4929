// The question asked when the user presses Ctrl-C while a program runs.
#ifndef W5VM_BREAK_QUESTION_H
#define W5VM_BREAK_QUESTION_H

// Asks "exit now (y/n)?" and ends the process with status 1 on y or Y;
// otherwise returns and the program runs on. Runs on the watching thread,
// never inside a signal handler.
void break_handler(int signal_number);

// Blocks the interrupt signal in the calling thread (and so in every thread
// it starts later) and starts a thread that waits for it with sigwait and
// calls break_handler. False when that thread cannot be started.
bool start_break_watch();

#endif
