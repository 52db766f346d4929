// The question asked when the user presses Ctrl-C while a program runs.
#ifndef W5VM_BREAK_QUESTION_H
#define W5VM_BREAK_QUESTION_H

// Asks "exit now (y/n)?" and ends the process with status 1 on y or Y, and
// when no answer can be read (standard input at its end or unreadable: a
// script could never stop the VM otherwise); otherwise returns and the
// program runs on. The answer is read from standard input ahead of any
// CPU's pending console read (vm/console_reader.h). Runs on the start-up
// thread, never inside a signal handler.
void break_handler(int signal_number);

// Blocks the interrupt signal and the termination signals (SIGTERM, SIGHUP,
// SIGQUIT) in the calling thread, and so in every thread it starts later,
// where they stay pending for answer_interrupts. False when the signals
// cannot be blocked or watched.
bool block_interrupts();

// Waits for the blocked signals, again and again; never returns. An interrupt
// asks break_handler; a termination signal ends the process with what the
// program wrote written out and status 128 + the signal's number. The process
// ends through these or through the end of CPU 0.
[[noreturn]] void answer_interrupts();

#endif
