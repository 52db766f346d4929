// The state of one compilation and the pieces every template is built from:
// VM register operands under the register map, loads and stores of them,
// calls into the VM's C++ code, and the out-of-line fault stubs.
//
// Host registers while compiled code runs: r15 the CPU's record, r14 the
// data memory, r13 the data stack pointer, r12 the return-stack depth less
// 256 (so that a full stack shows as a positive value after the increment of
// jsr), rax, rcx and rdx scratch, the integer slots in rbx, rbp, rsi, rdi,
// r8 to r11 and the double slots in xmm2 to xmm15; xmm0 and xmm1 are scratch.
// Every jsr is a native call, so the native stack is deeper by one return
// address per return-stack entry; the exit puts the entries' positions into
// the record. (The depth in the record instead of r12 would free a ninth
// slot, but its increments and decrements would form one chain through
// memory from call to call.)
#ifndef W5VM_JIT_EMITTER_H
#define W5VM_JIT_EMITTER_H

#include "vm/cpu.h"
#include "vm/cpu_faults.h"
#include "vm/jit/register_map.h"
#include "w5types.h"

#include <asmjit/x86.h>

#include <cstddef>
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
constexpr x86::Gp depth_reg = x86::r12;
constexpr S8 depth_bias = 256;  // depth_reg = return-stack entries - depth_bias
constexpr S8 return_stack_entries = 256;

// An out-of-line stub: loads the instruction's position (and a value, if
// given) and jumps to the fault's shared handler.
struct fault_stub {
    Label label;
    S8 position;
    cpu_fault fault;
    bool has_value;   // false: the value is in rax
    S8 value;
    bool undo_depth;  // the return-stack depth was raised for a call that did not happen
    Label pushed_return;  // when valid: the call counts as made, its return address is pushed
    S2 stack_adjust;      // added to sp first: undoes a move of sp before the check
};

struct compilation {
    x86::Assembler &as;
    register_map map;
    U1 int_of_slot[host_int_slots];       // VM register in each used slot
    U1 double_of_slot[host_double_slots];
    std::vector<Label> target;            // label of each jump target position and code_size (invalid elsewhere)
    std::vector<fault_stub> stubs;
    Label fault_handler[fault_budget_spent + 1];
    Label exit;                           // stores sp and the depth, unwinds, returns to the caller
    void *const *native_at;               // the position -> native address table
    bool movbe;
    bool wrong_addi;                      // test switch: addi adds one too many
    S8 fused_jmpi;                        // the jmpi that the last template took in, or 0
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

// Writes every mapped register to the record, or reads every one back.
void spill_registers(compilation &c);
void reload_registers(compilation &c);

// Calls fn with the native stack aligned as the platform's calls require; the
// arguments are already in place. Clobbers rax and the caller-saved registers.
void call_native(compilation &c, const void *fn);

// Label of a new stub for the fault of the instruction at position.
Label fault_at(compilation &c, S8 position, cpu_fault fault, bool undo_depth = false);
Label fault_with_value(compilation &c, S8 position, cpu_fault fault, S8 value);

// Counts one instruction against the fuzzing build's budget (no code otherwise).
// A call counts before it is made: return_address is where it returns to.
void budget_tick(compilation &c, S8 position, Label return_address = Label());

// Emits the instruction at position; false for a byte that is no opcode.
// A compare may take in the jmpi after it (c.fused_jmpi is set then).
bool emit_instruction(compilation &c, S8 position);

// The jmpi at position on its own: out of line for a jmpi taken in by a compare,
// so that a computed jump to it finds code.
void emit_jmpi(compilation &c, S8 position);

} // namespace jit

#endif
