/*
 * Emits the short x86 sequences that the templates share. A VM register is served from its host
 * register when the map gives it a slot, and from the CPU's record otherwise; the operand helpers
 * make that choice, and the loads and stores build on it and drop moves of a register onto itself.
 * A fault only queues a stub here: its label is bound later, when the stubs are emitted after the
 * program.
 */
#include "vm/jit/emitter.h"

#include "vm/fuzz_budget.h"

namespace jit {

namespace {

// Indexed by slot number. Only rbx and rbp survive a call into C++ under the System V convention,
// so mapped values in the others are lost across call_native unless they are spilled.
constexpr x86::Gp int_slots[host_int_slots] = {x86::rbx, x86::rbp, x86::rsi, x86::rdi, x86::r8, x86::r9, x86::r10, x86::r11};

} // namespace

x86::Mem record_field(size_t offset)
{
    return x86::qword_ptr(cpu_reg, static_cast<int32_t>(offset));
}

bool int_mapped(const compilation &c, U1 r)
{
    return c.map.int_slot[r] != in_memory;
}

x86::Gp int_host(const compilation &c, U1 r)
{
    return int_slots[c.map.int_slot[r]];
}

x86::Mem int_memory(U1 r)
{
    return record_field(offsetof(cpu_state, regi) + 8 * size_t{r});
}

Operand int_operand(const compilation &c, U1 r)
{
    if (int_mapped(c, r)) return int_host(c, r);
    return int_memory(r);
}

bool double_mapped(const compilation &c, U1 r)
{
    return c.map.double_slot[r] != in_memory;
}

x86::Xmm double_host(const compilation &c, U1 r)
{
    return x86::xmm(static_cast<uint32_t>(2 + c.map.double_slot[r]));
}

x86::Mem double_memory(U1 r)
{
    return record_field(offsetof(cpu_state, regd) + 8 * size_t{r});
}

Operand double_operand(const compilation &c, U1 r)
{
    if (double_mapped(c, r)) return double_host(c, r);
    return double_memory(r);
}

void load_int(compilation &c, const x86::Gp &dst, U1 r)
{
    if (c.map.int_zero[r]) {
        // A mov, not the shorter xor, because xor would change the flags; the 32-bit write also
        // clears the upper half of dst.
        c.as.mov(dst.r32(), 0);
        return;
    }
    if (int_mapped(c, r) && int_host(c, r) == dst) return;
    c.as.emit(Id::kIdMov, dst, int_operand(c, r));
}

void store_int(compilation &c, U1 r, const x86::Gp &src)
{
    if (int_mapped(c, r) && int_host(c, r) == src) return;
    c.as.emit(Id::kIdMov, int_operand(c, r), src);
}

void load_double(compilation &c, const x86::Xmm &dst, U1 r)
{
    if (!double_mapped(c, r)) {
        c.as.movsd(dst, double_memory(r));
    } else if (double_host(c, r) != dst) {
        c.as.movapd(dst, double_host(c, r));
    }
}

void store_double(compilation &c, U1 r, const x86::Xmm &src)
{
    if (!double_mapped(c, r)) {
        c.as.movsd(double_memory(r), src);
    } else if (double_host(c, r) != src) {
        c.as.movapd(double_host(c, r), src);
    }
}

void spill_registers(compilation &c)
{
    for (S2 s = 0; s < c.map.int_used; s++) c.as.mov(int_memory(c.int_of_slot[s]), int_slots[s]);
    for (S2 s = 0; s < c.map.double_used; s++)
        c.as.movsd(double_memory(c.double_of_slot[s]), x86::xmm(static_cast<uint32_t>(2 + s)));
}

void reload_registers(compilation &c)
{
    for (S2 s = 0; s < c.map.int_used; s++) c.as.mov(int_slots[s], int_memory(c.int_of_slot[s]));
    for (S2 s = 0; s < c.map.double_used; s++)
        c.as.movsd(x86::xmm(static_cast<uint32_t>(2 + s)), double_memory(c.double_of_slot[s]));
}

void call_native(compilation &c, const void *fn)
{
    // The old rsp is pushed twice onto the aligned stack and popped back after the call.
    c.as.mov(x86::rax, x86::rsp);
    c.as.and_(x86::rsp, -16);
    c.as.push(x86::rax);
    // Two pushes of 8 bytes keep rsp a multiple of 16 at the call; a single one would leave it 8
    // off.
    c.as.push(x86::rax);
    c.as.mov(x86::rax, imm(fn));
    c.as.call(x86::rax);
    // pop rsp ends with the loaded value itself, so the second copy needs no cleanup.
    c.as.pop(x86::rsp);
}

Label fault_at(compilation &c, S8 position, cpu_fault fault, bool undo_depth)
{
    Label label = c.as.newLabel();
    c.stubs.push_back({label, position, fault, false, 0, undo_depth, Label(), 0});
    return label;
}

Label fault_with_value(compilation &c, S8 position, cpu_fault fault, S8 value)
{
    Label label = c.as.newLabel();
    c.stubs.push_back({label, position, fault, true, value, false, Label(), 0});
    return label;
}

#ifdef W5_FUZZ_BUDGET
void budget_tick(compilation &c, S8 position, Label return_address)
{
    c.as.mov(x86::rax, imm(&fuzz_budget));
    c.as.sub(x86::qword_ptr(x86::rax), 1);
    Label spent = fault_at(c, position, fault_budget_spent);
    c.stubs.back().pushed_return = return_address;
    // Taken once the count falls below 0: a budget of 1 becomes 0 and the instruction runs, the
    // next one gets -1 and faults.
    c.as.js(spent);
}
#else
void budget_tick(compilation &, S8, Label) {}
#endif

} // namespace jit
