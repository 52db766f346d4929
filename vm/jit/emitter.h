// The state of one compilation and the pieces every template is built from:
// VM register operands under the register map, loads and stores of them,
// calls into the VM's C++ code, and the out-of-line fault stubs.
//
// Host registers while compiled code runs: r15 the CPU's record, r14 the
// data memory, r13 the data stack pointer, rax, rcx and rdx scratch, the
// integer slots in rbx, rbp, rsi, rdi, r8 to r12 and the double slots in
// xmm2 to xmm15; xmm0 and xmm1 are scratch. Every jsr that is not taken in
// is a native call, so the native stack holds one return address per
// return-stack entry below the rsp of the entry, which the record keeps
// (native_return_base, and native_return_full 8 times 256 below it): the
// depth is (base - rsp) / 8 between instructions. A call and a return thus
// only compare rsp with a field that stays the same all run, and the exit
// puts the entries' positions into the record.
#ifndef W5VM_JIT_EMITTER_H
#define W5VM_JIT_EMITTER_H

#include "vm/cpu.h"
#include "vm/cpu_faults.h"
#include "vm/jit/code_index.h"
#include "vm/jit/liveness.h"
#include "vm/jit/register_map.h"
#include "w5types.h"

#include <asmjit/x86.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace jit {

namespace x86 = asmjit::x86;
using asmjit::imm;
using asmjit::Label;
using asmjit::Operand;
using Id = x86::Inst::Id;

constexpr x86::Gp cpu_reg = x86::r15;
constexpr x86::Gp data_reg = x86::r14;
constexpr x86::Gp stack_reg = x86::r13;
constexpr S8 return_stack_entries = 256;

// An out-of-line stub: loads the instruction's position (and a value, if
// given) and jumps to the fault's shared handler. The branch to it is
// emitted with a 32-bit displacement that is filled in when the stub is
// placed; the stubs wait as records and are placed in batches between the
// instructions, so that their records never take more than a batch.
struct fault_stub {
    uint32_t branch;         // offset of the branch's displacement
    uint32_t position;
    S8 value;
    uint32_t return_offset;  // with has_return: the call counts as made, this return address is pushed
    cpu_fault fault;
    bool has_value;          // false: the value is in rax
    bool has_return;
    S2 stack_adjust;         // added to sp first: undoes a move of sp before the check
    slot_set reload;         // slots whose host register is stale: read back from the record first
    uint8_t value_in = 0;    // without has_value: the number of the host register that holds the value (rax: 0)
};

// A jump or call to an instruction not yet emitted: its displacement's offset
// and the instruction's number; filled in once the program is emitted.
struct forward_jump {
    uint32_t branch;
    uint32_t target;
};

constexpr uint32_t not_emitted = 0xFFFFFFFF;

// A subroutine being taken into a call (emit_jsr): where its instructions
// were emitted in line, to which its jumps and branches go. One to a
// position not yet emitted, or one not taken in (where the subroutine's own
// code is called), waits in waiting until bind_inline fills it in.
struct inline_region {
    struct place {
        S8 position;
        uint32_t offset;
    };
    struct jump {
        uint32_t branch;
        S8 target;
        S8 push_room, pop_room;  // what was known of the stack at the jump
    };
    std::vector<place> emitted;
    std::vector<jump> waiting;
};

// What the instructions before the current one tell of the data stack, on a
// straight way from the last jump target, call, return or service: bytes
// that a push or a pop surely has room for, and the register whose value the
// top 8 bytes hold (no_register: none known).
struct stack_facts {
    S8 push_room;
    S8 pop_room;
    S2 top_int;
    S2 top_double;
};

constexpr S2 no_register = -1;
constexpr stack_facts nothing_known{0, 0, no_register, no_register};

// The data accesses whose address checks passed on the way to here since the
// last jump target, with neither address register written since: their
// registers (base, offset) and widths, the latest last.
struct address_facts {
    static constexpr int capacity = 4;
    U1 base[capacity], offset[capacity], width[capacity];
    int count;
};

// Where machine code lies, for the samples of -P: from offset on (up to the
// next place) the image holds code made for the instruction at position. An
// instruction made more than once (in the copy of a loop, in a subroutine
// taken into its caller) has a place for each.
struct code_place {
    uint32_t offset;
    uint32_t position;
};

// The copy of a loop checked before it runs, while it is emitted: its first
// and last instruction, where each of its instructions emitted so far
// starts in the copy, and the jumps to those ahead, filled in once they are.
// Jumps to the loop's instructions go to the copy's.
struct loop_copy {
    static constexpr int capacity = 64;
    S8 head, close;
    S8 position[capacity];
    uint32_t offset[capacity];
    int count;
    uint32_t pending_branch[capacity];
    S8 pending_target[capacity];
    int pending_count;
};

struct compilation {
    x86::Assembler &as;
    register_map map;
    U1 int_of_slot[host_int_slots];       // VM register in each used slot
    U1 double_of_slot[host_double_slots];
    const code_index &index;
    std::vector<uint32_t> &entry_offset;  // per instruction number and the end: where a jump to it lands
    std::vector<bool> is_target;          // per instruction number: a jump or call names it
    std::vector<forward_jump> forward_jumps;
    std::vector<fault_stub> stubs;        // waiting to be placed
    Label fault_handler[fault_budget_spent + 1];
    bool handler_placed[fault_budget_spent + 1];
    Label exit;                           // stores sp and the depth, unwinds, returns to the caller
    Label image_start;                    // offset 0, for the addresses of computed jumps
    Label direct_adapters;                // the table of the direct calls' adapters, made by the first use
    asmjit::StringLogger *dump;           // -Jdump: the host instructions of the current instruction, else nullptr
    bool movbe;
    bool sse41;                           // roundsd
    bool avx;                             // the three-operand forms of the double instructions
    bool wrong_addi;                      // test switch: addi adds one too many
    S8 fused_jmpi;                        // the jmpi that the last template took in, or 0
    U8 look_steps;                        // steps of the templates' looks ahead, for the compile cost
    bool computed_entries;                // a jmpa, jsra or CPU start may enter any instruction
    stack_facts stack;
    address_facts checked = {};
    // While the copy of a loop checked before it runs is emitted: the
    // positions of its instructions whose checks were made before it (its
    // accesses proven in range, its shifts by counts in range), and the copy.
    const S8 *proven_at = nullptr;
    int proven_count = 0;
    loop_copy *copy = nullptr;
    // In that copy: the registers whose data address (data memory plus their
    // value) rcx and rdx hold, so that an access of one of them and a second
    // register takes one host instruction (emit_loop_pointers).
    U1 pointer_of[2] = {};
    int pointer_count = 0;
    // The returns of the calls in such copies, rising by offset (returns_here).
    std::vector<code_place> copy_returns = {};
    std::vector<slot_set> live_after = {};  // per instruction number: the slots needed after it (liveness.h)
    slot_set used = 0;                    // the slots the map gives out
    // Where the emitted code stands: the slots whose register's value is in
    // the record too, and those whose host register lost it to a call (the
    // record has it), and the slots the current instruction writes.
    slot_set record_current = 0;
    slot_set host_stale = 0;
    slot_set written_now = 0;
    std::vector<code_place> *places = nullptr;  // -P: where each template's code starts, else nullptr
    inline_region *inlining = nullptr;    // the subroutine being taken in
    std::vector<bool> region_jump = {};   // per instruction number: named by a jump ahead of the plan being made
    bool short_lived[256] = {};           // integer registers read only right after a write (find_short_lived_registers)
};

// Integer VM register r: its host register, or its place in the record.
bool int_mapped(const compilation &c, U1 r);
x86::Gp int_host(const compilation &c, U1 r);
x86::Mem int_memory(U1 r);
Operand int_operand(const compilation &c, U1 r);
bool double_mapped(const compilation &c, U1 r);
x86::Xmm double_host(const compilation &c, U1 r);
x86::Mem double_memory(U1 r);
Operand double_operand(const compilation &c, U1 r);
x86::Mem record_field(size_t offset);

// dst = integer register r (no code when r lives in dst; flags unchanged).
void load_int(compilation &c, const x86::Gp &dst, U1 r);
// integer register r = src.
void store_int(compilation &c, U1 r, const x86::Gp &src);
void load_double(compilation &c, const x86::Xmm &dst, U1 r);
void store_double(compilation &c, U1 r, const x86::Xmm &src);

// rax = integer registers x + y (wrapping), the data address of an access.
void load_address(compilation &c, U1 x, U1 y);

// Writes every mapped register to the record, or reads every one back,
// whatever the state (the entry, the fault handlers).
void spill_registers(compilation &c);
void reload_registers(compilation &c);

// Writes to the record the slots of s whose copy there is stale; reads back
// the slots of s whose host register is stale.
void spill_slots(compilation &c, slot_set s);
void reload_slots(compilation &c, slot_set s);

// Around a call into C++ by the instruction at position. Before it the
// record gets the caller-saved slots (the call clobbers them) and needed:
// those the callee reads from the record or that must be right there when it
// ends the CPU (all_slots for a service). After it the caller-saved slots
// and written (the registers that the callee wrote into the record) are
// stale in their host registers; those that the rest of the instruction or
// the code after it reads come back.
void save_for_call(compilation &c, slot_set needed);
void restore_after_call(compilation &c, S8 position, slot_set written);
// Where the way of a call meets ways without it, on which the host
// registers of stale_elsewhere are stale and the record holds
// current_elsewhere (a subset of what the call's way saved): the call's way
// reads back the slots whose record is stale elsewhere, so that one state
// holds on all of them.
void meet_ways_without_call(compilation &c, slot_set stale_elsewhere, slot_set current_elsewhere);

// Around each instruction's template: the slots it writes hold their new
// values in their host registers only; after a call the record's state is
// not known.
void enter_instruction(compilation &c, S8 position);
void leave_instruction(compilation &c, S8 position);

// Calls fn with the native stack aligned as the platform's calls require; the
// arguments are already in place. Clobbers rax and the caller-saved registers.
void call_native(compilation &c, const void *fn);

// A branch when cond holds (fault_jump: always) to a new stub for the fault
// of the instruction at position; the stub's record, for its other fields.
fault_stub &fault_branch(compilation &c, x86::CondCode cond, S8 position, cpu_fault fault);
fault_stub &fault_jump(compilation &c, S8 position, cpu_fault fault);

// A jump, a branch when cond holds, and a call to the code of the
// instruction at target (or the end of the code).
void jump_to(compilation &c, S8 target);
void branch_to(compilation &c, x86::CondCode cond, S8 target);
void call_to(compilation &c, S8 target);

// A branch forward within a template, to the place where bind_here is called.
struct forward_branch {
    size_t branch;
};
forward_branch branch_forward(compilation &c, x86::CondCode cond);
forward_branch jump_forward(compilation &c);
void bind_here(compilation &c, forward_branch b);

// While a subroutine is taken in: the code of position starts here; the
// jumps waiting for it are filled in.
void bind_inline(compilation &c, S8 position);

// In the copy of a loop: the instruction at position starts here, and the jumps to it ahead of it land here.
void copy_instruction_here(compilation &c, S8 position);

// Fills in the displacements of the jumps to instructions emitted after them.
void resolve_forward_jumps(compilation &c);
// Emits the waiting stubs, each one's branch pointing to it, and forgets them.
void emit_fault_stubs(compilation &c);

// Counts one instruction against the fuzzing build's budget (no code
// otherwise). A call counts before it is made: the caller then sets the
// return offset of the stub returned (nullptr without a budget).
fault_stub *budget_tick(compilation &c, S8 position);
// Counts turns * per_turn instructions at once when the budget holds them
// all, else branches (short_of, returned true) with the budget as it was.
// Uses rax and rdx. No code and false without a budget.
bool budget_take(compilation &c, const x86::Gp &turns, int32_t per_turn, forward_branch &short_of);

// Notes (for -P) that the code made from here on is the instruction's at position.
void code_place_here(compilation &c, S8 position);

// Emits the instruction at position; false for a byte that is no opcode.
// A compare may take in the jmpi after it (c.fused_jmpi is set then). What
// is known of the stack (c.stack) is forgotten first at a jump target or
// wherever a computed entry may land, and follows the instruction after it.
bool emit_instruction(compilation &c, S8 position);

// Notes the integer registers whose every read comes in the instruction
// right after a write of them, on the way straight on (no jump names the
// reader, nothing enters the code elsewhere): a truth value in one is read
// by the jmpi that its compare takes in, if at all, and by nothing else.
void find_short_lived_registers(compilation &c);

// Marks the positions where the code of the subroutine at target is called
// from the code of it taken into its calls, so that they are entries.
void mark_region_entries(compilation &c, S8 target);

// The jmpi at position on its own: out of line for a jmpi taken in by a compare,
// so that a computed jump to it finds code.
void emit_jmpi(compilation &c, S8 position);

} // namespace jit

#endif
