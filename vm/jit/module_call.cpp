// intr0 3 without the service. The compiled code finds the bound function's
// entry in the module table (vm/modules.h) at run time, since a program may
// bind any function to a number at any time: a machine operation is done in
// place on the top of the stack; a direct call goes through the adapter of
// its form, which pops the arguments into the platform's argument
// registers, calls the C function and pushes its result.
#include "vm/jit/module_call.h"

#include "vm/modules.h"

#include <algorithm>
#include <cstddef>

namespace jit {

namespace {

using x86::rax;
using x86::rcx;
using x86::rdx;
using Cond = x86::CondCode;

void add_service(module_call_exits &e, forward_branch b)
{
    e.to_service[e.services++] = b;
}

void add_done(module_call_exits &e, forward_branch b)
{
    e.done[e.dones++] = b;
}

// dst = the 8 bytes of a big-endian stack slot, or back.
void read_slot(compilation &c, const x86::Gp &dst, const x86::Mem &slot)
{
    if (c.movbe) {
        c.as.movbe(dst, slot);
    } else {
        c.as.mov(dst, slot);
        c.as.bswap(dst);
    }
}

void write_slot(compilation &c, const x86::Mem &slot, const x86::Gp &src)
{
    if (c.movbe) {
        c.as.movbe(slot, src);
    } else {
        c.as.bswap(src);
        c.as.mov(slot, src);
    }
}

// Where the function bound at slot a, number b is described: rcx = the
// slot's module record, and the function number (none for a register that
// nothing writes, function 0).
struct bound_entry {
    bool numbered;
    x86::Gp number;

    x86::Mem field(size_t offset, uint32_t scale_shift, uint32_t size) const
    {
        auto displacement = static_cast<int32_t>(offset);
        return numbered ? x86::ptr(rcx, number, scale_shift, displacement, size) : x86::ptr(rcx, displacement, size);
    }
};

// The label of the adapters' table, which the address of the module table
// precedes.
const Label &direct_adapters(compilation &c)
{
    if (!c.direct_adapters.isValid()) c.direct_adapters = c.as.newLabel();
    return c.direct_adapters;
}

// The integer register r in a host register: its own, or scratch.
x86::Gp in_host(compilation &c, U1 r, const x86::Gp &scratch)
{
    if (int_mapped(c, r) && !c.map.int_zero[r]) return int_host(c, r);
    load_int(c, scratch, r);
    return scratch;
}

// eax = the kind of the function bound at slot a, number b; a slot or
// number out of range goes to the service.
bound_entry load_kind(compilation &c, U1 a, U1 b, module_call_exits &e)
{
    if (c.map.int_zero[a]) {
        c.as.mov(rcx, x86::qword_ptr(direct_adapters(c), -8));
    } else {
        x86::Gp slot = in_host(c, a, rax);
        c.as.cmp(slot, imm(module_slots - 1));
        add_service(e, branch_forward(c, Cond::kA));
        c.as.imul(rcx, slot, imm(static_cast<int32_t>(sizeof(module))));
        c.as.add(rcx, x86::qword_ptr(direct_adapters(c), -8));
    }
    bound_entry entry{!c.map.int_zero[b], rdx};
    if (entry.numbered) {
        entry.number = in_host(c, b, rdx);
        c.as.cmp(entry.number, imm(module_funcs - 1));
        add_service(e, branch_forward(c, Cond::kA));
    }
    c.as.movzx(x86::eax, entry.field(offsetof(module, native_kind), 0, 1));
    return entry;
}

// The adapters' tables: one for each number of quadwords, 0 to 3, that the
// compiled code knows a pop finds on the stack before the call (c.stack);
// their entries skip the adapter's check of the stack for the forms of at
// least one and at most that many arguments.
constexpr int adapter_tables = direct_arguments_max + 1;
constexpr int32_t adapter_table_bytes = 8 * direct_form_count;

int adapter_table(const stack_facts &known)
{
    return static_cast<int>(std::min<S8>(known.pop_room / 8, adapter_tables - 1));
}

bool check_needless(int table, const direct_form &f)
{
    return f.arguments > 0 && f.arguments <= table;
}

// A direct call (eax a direct kind): the adapter of the form, with the
// function in rcx, returns with ZF set when it made the call.
// The C function reads no VM register and never ends the CPU; both ways on
// meet the others in the state they found.
void direct_call(compilation &c, S8 position, const bound_entry &entry, module_call_exits &e)
{
    slot_set stale_before = c.host_stale, current_before = c.record_current;
    save_for_call(c, 0);
    c.as.mov(rcx, entry.field(offsetof(module, direct), 3, 8));
    c.as.lea(rdx, x86::ptr(direct_adapters(c), adapter_table(c.stack) * adapter_table_bytes));
    c.as.call(x86::qword_ptr(rdx, rax, 3, -8 * direct_call_first));
    restore_after_call(c, position, 0);
    meet_ways_without_call(c, stale_before, current_before);
    add_done(e, branch_forward(c, Cond::kZ));
    add_service(e, jump_forward(c));
}

// A machine operation (eax a W5_OPERATION_) on the double at the top of the stack.
void machine_operation(compilation &c, module_call_exits &e)
{
    if (c.stack.pop_room < 8) {
        c.as.lea(rcx, x86::ptr(stack_reg, 8));
        c.as.cmp(rcx, record_field(offsetof(cpu_state, sp_top)));
        add_service(e, branch_forward(c, Cond::kA));
    }
    const x86::Mem top = x86::qword_ptr(stack_reg);
    read_slot(c, rcx, top);
    forward_branch written[3];  // branches to the store of rcx, of xmm0 for the others
    c.as.cmp(x86::eax, W5_OPERATION_ABS);
    forward_branch not_abs = branch_forward(c, Cond::kNE);
    c.as.btr(rcx, 63);
    written[0] = jump_forward(c);
    bind_here(c, not_abs);
    c.as.movq(x86::xmm0, rcx);
    c.as.cmp(x86::eax, W5_OPERATION_SQRT);
    forward_branch not_sqrt = branch_forward(c, Cond::kNE);
    c.as.sqrtsd(x86::xmm0, x86::xmm0);
    written[1] = jump_forward(c);
    bind_here(c, not_sqrt);
    if (c.sse41) {
        // A NaN is called: the library's rounding may keep a signaling NaN as it is.
        c.as.ucomisd(x86::xmm0, x86::xmm0);
        add_service(e, branch_forward(c, Cond::kP));
        c.as.cmp(x86::eax, W5_OPERATION_FLOOR);
        forward_branch not_floor = branch_forward(c, Cond::kNE);
        c.as.roundsd(x86::xmm0, x86::xmm0, imm(9));  // toward minus infinity, no inexact exception
        written[2] = jump_forward(c);
        bind_here(c, not_floor);
        c.as.roundsd(x86::xmm0, x86::xmm0, imm(10));  // the ceiling: toward plus infinity
        bind_here(c, written[2]);
    } else {
        // Floor and ceiling need SSE4.1; without it they are called.
        add_service(e, jump_forward(c));
    }
    bind_here(c, written[1]);
    c.as.movq(rcx, x86::xmm0);
    bind_here(c, written[0]);
    write_slot(c, top, rcx);
    add_done(e, jump_forward(c));
}

constexpr x86::Gp integer_argument[direct_arguments_max] = {x86::rdi, x86::rsi, x86::rdx};

// The adapter of form f, called with the function in rcx: when the stack
// holds the arguments and room for the result, it pops the arguments into
// the argument registers (integers in rdi, rsi, rdx, doubles in xmm0 to
// xmm2, each in push order), calls the function on a native stack aligned
// as the platform requires, pushes the result and returns with ZF set;
// otherwise it returns at once (to not_done) with ZF clear. Entered at
// unchecked, it makes the call without the check.
void emit_adapter(compilation &c, const direct_form &f, const Label &not_done, const Label &unchecked)
{
    const int n = f.arguments;
    if (n > 0) {
        c.as.lea(rax, x86::ptr(stack_reg, 8 * n));
        c.as.cmp(rax, record_field(offsetof(cpu_state, sp_top)));
        c.as.ja(not_done);
    } else {
        c.as.lea(rax, x86::ptr(stack_reg, -8));
        c.as.cmp(rax, record_field(offsetof(cpu_state, sp_bottom)));
        c.as.jb(not_done);
    }
    c.as.bind(unchecked);
    int integers = 0;
    uint32_t doubles = 0;
    for (int k = 0; k < n; k++) {
        const x86::Mem slot = x86::qword_ptr(stack_reg, 8 * (n - 1 - k));
        if ((f.integer_arguments >> k & 1) != 0) {
            read_slot(c, integer_argument[integers++], slot);
        } else {
            read_slot(c, rax, slot);
            c.as.movq(x86::xmm(doubles++), rax);
        }
    }
    // n values popped, one pushed.
    if (n != 1) c.as.lea(stack_reg, x86::ptr(stack_reg, 8 * (n - 1)));
    // The call on a native stack aligned to 16 bytes; at an even depth of
    // the return stack it is aligned here already.
    Label misaligned = c.as.newLabel(), called = c.as.newLabel();
    c.as.test(x86::spl, 8);
    c.as.jnz(misaligned);
    c.as.call(rcx);
    c.as.bind(called);
    if (!f.integer_result) c.as.movq(rax, x86::xmm0);
    write_slot(c, x86::qword_ptr(stack_reg), rax);
    c.as.xor_(x86::eax, x86::eax);
    c.as.ret();
    c.as.bind(misaligned);
    c.as.sub(x86::rsp, 8);
    c.as.call(rcx);
    c.as.add(x86::rsp, 8);
    c.as.jmp(called);
}

} // namespace

void module_call(compilation &c, S8 position, U1 a, U1 b, module_call_exits &exits)
{
    bound_entry entry = load_kind(c, a, b, exits);
    c.as.cmp(x86::eax, direct_call_first);
    forward_branch not_direct = branch_forward(c, Cond::kB);
    direct_call(c, position, entry, exits);
    bind_here(c, not_direct);
    c.as.test(x86::eax, x86::eax);
    add_service(exits, branch_forward(c, Cond::kZ));
    machine_operation(c, exits);
}

U8 emit_direct_adapters(compilation &c)
{
    Label checked[direct_form_count], unchecked[direct_form_count];
    for (int f = 0; f < direct_form_count; f++) {
        checked[f] = c.as.newLabel();
        unchecked[f] = c.as.newLabel();
    }
    Label not_done = c.as.newLabel();
    c.as.align(asmjit::AlignMode::kData, 8);
    c.as.embedUInt64(reinterpret_cast<uint64_t>(&modules[0]));
    c.as.bind(c.direct_adapters);
    for (int t = 0; t < adapter_tables; t++)
        for (int f = 0; f < direct_form_count; f++)
            c.as.embedLabel(check_needless(t, direct_form_of(f)) ? unchecked[f] : checked[f]);
    c.as.bind(not_done);
    c.as.ret();
    for (int f = 0; f < direct_form_count; f++) {
        c.as.bind(checked[f]);
        emit_adapter(c, direct_form_of(f), not_done, unchecked[f]);
    }
    return adapter_tables * direct_form_count;
}

} // namespace jit
