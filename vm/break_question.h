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

// Blocks the interrupt signal in the calling thread, and so in every thread
// it starts later, where it stays pending for answer_interrupts. False when
// the signal cannot be blocked or watched.
bool block_interrupts();

// Waits for the blocked interrupt signal and asks break_handler, again and
// again; never returns. The process ends through break_handler or through
// the end of CPU 0.
[[noreturn]] void answer_interrupts();

#endif
