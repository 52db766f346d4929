// Loops whose data addresses are checked once before they run. A short loop
// without services, whose jumps leave it or go ahead in it, whose calls are
// of subroutines that run straight to their rts (its own instructions
// count with the loop's, and then the loop has no jumps), closed
// by an inclsijmpi to its first instruction, with accesses that take their
// address from registers that the loop leaves alone, from its counter,
// from a register it steps by one that it leaves alone (after the
// register's last access in the loop: a turn that skips the step keeps the
// addresses between the first and the last), or from a register that the
// instructions before the access set to a value bitwise and a mask, maybe
// shifted left by a count (both left alone by the loop). When the run falls into such a loop, the compiled
// code works out the count of its turns from the counter and the limit,
// and the first and the last address of each of these accesses; when they
// all lie in data memory, and the counts of its shifts by a register that it
// leaves alone in 0 to 63, it runs a copy of the loop without their address
// checks (other accesses keep theirs), with those shifts in their plain
// form and its calls without their check of the return stack's room (the
// same at every call, turn after turn: checked once before the loop). Otherwise, and when a jump enters the loop, the loop runs as
// compiled everywhere else and faults where the interpreter does.
#ifndef W5VM_JIT_PROVEN_LOOPS_H
#define W5VM_JIT_PROVEN_LOOPS_H

#include "vm/jit/emitter.h"

namespace jit {

// Loops of at most this many instructions before their inclsijmpi are looked at.
constexpr int proven_loop_instructions = 32;

// How the address of an access moves from one turn to the next: not, with
// the counter, by a step, or within a mask (the register is some value and
// the mask, shifted left by a count, both registers the loop leaves alone).
enum class address_move : U1 { none, counter, stepped, masked };

struct proven_access {
    U1 base, offset;     // the address registers
    address_move move;   // of the one of them that moves
    U1 step;             // the register a stepped one moves by, or a masked one's mask
    bool shifted;        // a masked one is shifted by the count in register count
    U1 count;
    U1 width;
};

struct proven_loop {
    S8 head, close;      // the first instruction and the inclsijmpi
    bool fill;           // a lone pullb at the counter's address, of a value the loop leaves alone
    bool calls;          // the loop has a jsr: the room on the return stack is checked before it too
    int access_count;    // of the accesses proven in range; any others keep their checks
    proven_access access[proven_loop_instructions];
    int shift_count;     // of the registers that the shifts by a count the loop leaves alone take as count
    U1 shift[proven_loop_instructions];
    int proven_count;    // of the instructions whose checks the copy leaves out: those accesses, shifts and calls
    S8 position[proven_loop_instructions];
};

// True, with the loop filled in, when the instructions from head form such a
// loop. Adds its steps to steps: proven_loop_instructions for the look, as
// many per instruction of a loop found.
bool find_proven_loop(S8 head, proven_loop &loop, U8 &steps);

// The branches of the check before a proven loop to the loop with its checks.
struct to_checked_loop {
    forward_branch branch[1 + 3 * proven_loop_instructions];  // a loop's shifts and accesses together
    int count = 0;
    void add(forward_branch b) { branch[count++] = b; }
};

// The check before the loop: branches (added to checked) to the loop with
// its checks unless every access of every turn lies in data memory.
void emit_loop_check(compilation &c, const proven_loop &loop, to_checked_loop &checked);

// After the check of a fill: when the counter is below the limit (the loop
// turns limit - counter times then), the bytes are stored at once and the
// counter set to the limit, then on after the loop; else on here, into the
// copy of the loop (so also when the fuzzing build's budget ends in it).
void emit_fill(compilation &c, const proven_loop &loop);

// After the check (and the fill): when no instruction of the loop's copy
// touches rcx and rdx (integer arithmetic and moves, the closing count with
// a host register, accesses proven in range of values in host registers),
// rcx and rdx are set to the data addresses of up to two registers that the
// loop leaves alone and that proven accesses add to a second one in a host
// register (c.pointer_of). Adds its steps, one per instruction of the loop.
void emit_loop_pointers(compilation &c, const proven_loop &loop, U8 &steps);

} // namespace jit

#endif
