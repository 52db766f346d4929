// One template per instruction. Each reads its operands from code memory at
// compile time and emits the host instructions that do the instruction's
// work; the next instruction's code follows, so a template that continues
// emits no jump. Checks branch to out-of-line stubs.
#include "format/code.h"
#include "format/opcodes.h"
#include "format/services.h"
#include "vm/config.h"
#include "vm/jit/emitter.h"
#include "vm/jit/module_call.h"
#include "vm/memory_bounds.h"
#include "vm/state.h"

#include <algorithm>

namespace jit {

namespace {

using x86::rax;
using x86::rcx;
using x86::rdx;

bool emit_template(compilation &c, S8 p);

// Code reached from elsewhere: what the stack and the record hold is not
// known; every host register holds its value (a jump leaves none stale).
void forget_at_entry(compilation &c)
{
    c.stack = nothing_known;
    c.checked.count = 0;
    c.record_current = 0;
    c.host_stale = 0;
}

// Register number (or byte value) in argument k of the instruction at p.
U1 reg(S8 p, int k)
{
    return operand_byte(code, p, k);
}

// The 8-byte argument k of the instruction at p.
S8 word(S8 p, int k)
{
    return operand_word(code, p, k);
}

bool fits_int32(uint64_t v)
{
    return v <= 0x7fffffff;
}

// The bounds build's check of base + offset (registers or immediates).
void bounds_check(compilation &c, S8 position, const Operand &base, const Operand &offset)
{
    if constexpr (bounds_build) {
        c.as.emit(Id::kIdMov, rax, base);
        c.as.emit(Id::kIdMov, rcx, offset);
        // The check reads no VM register and never ends the CPU itself.
        save_for_call(c, 0);
        c.as.mov(x86::rdi, rax);
        c.as.mov(x86::rsi, rcx);
        call_native(c, reinterpret_cast<const void *>(&memory_bounds));
        restore_after_call(c, position, 0);
        c.as.test(x86::ax, x86::ax);
        fault_branch(c, x86::CondCode::kNZ, position, fault_bounds);
    }
}

// True in the copy of a loop checked before it for an instruction whose checks were made there.
bool checked_before_the_loop(const compilation &c, S8 position)
{
    return std::find(c.proven_at, c.proven_at + c.proven_count, position) != c.proven_at + c.proven_count;
}

// True when an access of base + offset at least width bytes wide passed its
// checks on the way here (c.checked); the checks of this one would pass too.
bool address_checked(const compilation &c, U1 base, U1 offset, S8 width)
{
    const address_facts &f = c.checked;
    for (int k = 0; k < f.count; k++)
        if (f.base[k] == base && f.offset[k] == offset && f.width[k] >= width) return true;
    return false;
}

void note_checked_address(compilation &c, U1 base, U1 offset, S8 width)
{
    address_facts &f = c.checked;
    if (f.count == address_facts::capacity) {
        std::copy(f.base + 1, f.base + f.count, f.base);
        std::copy(f.offset + 1, f.offset + f.count, f.offset);
        std::copy(f.width + 1, f.width + f.count, f.width);
        f.count--;
    }
    f.base[f.count] = base;
    f.offset[f.count] = offset;
    f.width[f.count] = static_cast<U1>(width);
    f.count++;
}

// Forgets the checked addresses that integer register r is part of.
void forget_checked_addresses(compilation &c, S2 r)
{
    address_facts &f = c.checked;
    int kept = 0;
    for (int k = 0; k < f.count; k++) {
        if (f.base[k] == r || f.offset[k] == r) continue;
        f.base[kept] = f.base[k];
        f.offset[kept] = f.offset[k];
        f.width[kept] = f.width[k];
        kept++;
    }
    f.count = kept;
}

// The data memory operand of width bytes at regi[x] + regi[y], after its
// checks (the bounds build's first), which branch to the fault stubs. The
// address is in rax, or in the host register of x or y when the other is
// the zero register. No checks where they surely pass: for an access proven
// in range in the copy of a loop checked before it, and for an address
// checked on the way here (address_checked).
x86::Mem checked_address(compilation &c, S8 position, U1 x, U1 y, S8 width)
{
    bool passes = checked_before_the_loop(c, position) || address_checked(c, x, y, width);
    if (!passes && bounds_build) bounds_check(c, position, int_operand(c, x), int_operand(c, y));
    x86::Gp address = rax;
    if (c.map.int_zero[y] && int_mapped(c, x)) {
        address = int_host(c, x);
    } else if (c.map.int_zero[x] && int_mapped(c, y)) {
        address = int_host(c, y);
    } else {
        // In a loop's copy, an address of a register whose data address rcx or rdx holds.
        for (int k = 0; passes && k < c.pointer_count; k++) {
            const x86::Gp pointer = k == 0 ? rcx : rdx;
            if (c.pointer_of[k] == x && int_mapped(c, y))
                return x86::ptr(pointer, int_host(c, y), 0, 0, static_cast<uint32_t>(width));
            if (c.pointer_of[k] == y && int_mapped(c, x))
                return x86::ptr(pointer, int_host(c, x), 0, 0, static_cast<uint32_t>(width));
        }
        load_address(c, x, y);
    }
    x86::Mem at = x86::ptr(data_reg, address, 0, 0, static_cast<uint32_t>(width));
    if (passes) return at;
    uint64_t limit = access_limit(data_mem_size, width);
    if (fits_int32(limit)) {
        c.as.cmp(address, imm(limit));
    } else {
        c.as.mov(rcx, imm(limit));
        c.as.cmp(address, rcx);
    }
    fault_branch(c, x86::CondCode::kAE, position, fault_data_address).value_in = static_cast<uint8_t>(address.id());
    note_checked_address(c, x, y, width);
    return at;
}

// The data address of an instruction with an address and an offset field, wrapping.
uint64_t field_address(S8 position)
{
    return static_cast<uint64_t>(word(position, 1)) + static_cast<uint64_t>(word(position, 2));
}

// Memory operand of width bytes at the constant data address a (rax is used beyond 2 GiB).
x86::Mem constant_data(compilation &c, uint64_t a, uint32_t width)
{
    if (fits_int32(a)) return x86::ptr(data_reg, static_cast<int32_t>(a), width);
    c.as.mov(rax, imm(a));
    return x86::ptr(data_reg, rax, 0, 0, width);
}

// z = x OP y for the two-operand integer instructions: in z's host register,
// by one lea for a sum of two others, or on z in memory when the other
// operand has a host register (imul has no memory destination).
void int_binary(compilation &c, Id op, bool commutative, U1 x, U1 y, U1 z)
{
    if (int_mapped(c, z)) {
        x86::Gp hz = int_host(c, z);
        if (z == x) {
            c.as.emit(op, hz, int_operand(c, y));
            return;
        }
        if (op == Id::kIdAdd && z != y && int_mapped(c, x) && int_mapped(c, y)) {
            c.as.lea(hz, x86::ptr(int_host(c, x), int_host(c, y)));
            return;
        }
        if (z != y) {
            load_int(c, hz, x);
            c.as.emit(op, hz, int_operand(c, y));
            return;
        }
        if (commutative) {
            c.as.emit(op, hz, int_operand(c, x));
            return;
        }
    } else if (op != Id::kIdImul) {
        if (z == x && int_mapped(c, y)) {
            c.as.emit(op, int_memory(z), int_host(c, y));
            return;
        }
        if (z == y && commutative && int_mapped(c, x)) {
            c.as.emit(op, int_memory(z), int_host(c, x));
            return;
        }
    }
    load_int(c, rax, x);
    c.as.emit(op, rax, int_operand(c, y));
    store_int(c, z, rax);
}

// Compares integer registers x and y (x first).
void compare_ints(compilation &c, U1 x, U1 y)
{
    if (int_mapped(c, x) || int_mapped(c, y)) {
        c.as.emit(Id::kIdCmp, int_operand(c, x), int_operand(c, y));
    } else {
        c.as.mov(rcx, int_memory(x));
        c.as.cmp(rcx, int_memory(y));
    }
}

// Compares integer register x with 0.
void test_int(compilation &c, U1 x)
{
    if (int_mapped(c, x)) {
        c.as.test(int_host(c, x), int_host(c, x));
    } else {
        c.as.cmp(int_memory(x), 0);
    }
}

// Instructions looked at after a compare for a read of its truth value.
constexpr int truth_look = 48;

// A look along the ways on from a compare: the steps left and the jump
// targets it has gone to. A way that comes back to one of them is followed
// from there already (a loop that neither reads nor writes z reads nothing).
struct truth_look_state {
    int budget = truth_look;
    S8 seen[truth_look];
    int seen_count = 0;

    // True when target was gone to before; else it is noted.
    bool seen_before(S8 target)
    {
        if (std::find(seen, seen + seen_count, target) != seen + seen_count) return true;
        if (seen_count < truth_look) seen[seen_count++] = target;
        return false;
    }
};

// True when integer register z is surely written before it is read on every
// way on from position s: a look at most truth_look instructions long, which
// follows jumps to labels (a jump reads its registers), ends at the end of
// the CPU (service 255) and at a label it went to before, and counts a
// computed jump, a call, a return, a service that names z, or the end of the
// look as a read.
bool written_before_read(S8 s, U1 z, truth_look_state &look)
{
    if (look.seen_before(s)) return true;
    while (look.budget-- > 0 && s < code_size) {
        U1 op = code[s];
        U1 effect = instruction_fact.effect[op];
        if (effect == EFFECT_CALL || effect == EFFECT_RETURN || instruction_length[op] == 0) return false;
        if (effect == EFFECT_SERVICE) {
            for (int a = 2; a <= opcode[op].args; a++)
                if (operand_byte(code, s, a) == z) return false;
            if (ends_the_cpu(code, s)) return true;  // nothing reads z after it
            s += instruction_length[op];
            continue;
        }
        bool writes = false;
        for (int a = 1; a <= opcode[op].args; a++) {
            if (opcode[op].type[a - 1] != ARG_IREG || operand_byte(code, s, a) != z) continue;
            if (effect == EFFECT_JUMP || a != instruction_fact.written[op]) return false;
            writes = true;
        }
        if (writes) return true;
        if (effect == EFFECT_JUMP) {
            if (label_field(op) == 0) return false;
            S8 target = label_target(code, s);
            if (op == OP_jmp) {
                if (look.seen_before(target)) return true;
                s = target;
                continue;
            }
            if (!written_before_read(target, z, look)) return false;
        }
        s += instruction_length[op];
    }
    return false;
}

// True when the truth value z of a compare fused with the jmpi at jmpi is
// read on neither way on, so that only the branch is needed.
bool truth_unread(compilation &c, S8 jmpi, U1 z)
{
    if (c.short_lived[z]) return true;
    truth_look_state look;
    bool unread = written_before_read(label_target(code, jmpi), z, look) &&
                  written_before_read(jmpi + instruction_length[OP_jmpi], z, look);
    c.look_steps += static_cast<U8>(truth_look - std::max(look.budget, 0));
    return unread;
}

// The jmpi right after the instruction at p when it tests z and no jump names it, else 0.
S8 jmpi_testing(const compilation &c, S8 p, U1 z)
{
    S8 next = p + instruction_length[code[p]];
    if (next >= code_size || code[next] != OP_jmpi || reg(next, 1) != z ||
        c.is_target[instruction_number(c.index, next)])
        return 0;
    return next;
}

// The jmpi_testing pair becomes one compare and one conditional branch. Its ticks of
// the budget come first (the flags must survive to the branch); the budget
// ending there instead leaves only a register of a CPU that ends unwritten.
S8 fusable_jmpi(compilation &c, S8 p, U1 z)
{
    S8 next = jmpi_testing(c, p, z);
    if (next == 0) return 0;
    budget_tick(c, p);
    budget_tick(c, next);
    return next;
}

// The branch of a fused jmpi, taken when the compare's condition holds.
void fused_branch(compilation &c, S8 jmpi, x86::CondCode cond)
{
    branch_to(c, cond, label_target(code, jmpi));
    c.fused_jmpi = jmpi;
}

// The end of a compare at p: the branch of the jmpi it took in, or the budget's tick.
void end_compare(compilation &c, S8 p, S8 jmpi, x86::CondCode cond)
{
    if (jmpi != 0) {
        fused_branch(c, jmpi, cond);
    } else {
        budget_tick(c, p);
    }
}

// z = 1 when the condition holds after compare(), else 0.
template <typename Compare>
void set_condition(compilation &c, Id setcc, U1 z, bool z_is_operand, Compare compare)
{
    if (int_mapped(c, z) && !z_is_operand) {
        x86::Gp hz = int_host(c, z);
        c.as.xor_(hz.r32(), hz.r32());
        compare();
        c.as.emit(setcc, hz.r8());
        return;
    }
    c.as.xor_(x86::eax, x86::eax);
    compare();
    c.as.emit(setcc, x86::al);
    store_int(c, z, rax);
}

void int_compare(compilation &c, S8 p, Id setcc, x86::CondCode cond, U1 x, U1 y, U1 z)
{
    S8 jmpi = fusable_jmpi(c, p, z);
    if (jmpi != 0 && truth_unread(c, jmpi, z)) {
        compare_ints(c, x, y);
    } else {
        set_condition(c, setcc, z, z == x || z == y, [&] { compare_ints(c, x, y); });
    }
    end_compare(c, p, jmpi, cond);
}

// Compares double registers a and b (a first) with the unordered compare.
void compare_doubles(compilation &c, U1 a, U1 b)
{
    x86::Xmm left = x86::xmm0;
    if (double_mapped(c, a)) {
        left = double_host(c, a);
    } else {
        c.as.movsd(left, double_memory(a));
    }
    c.as.emit(Id::kIdUcomisd, left, double_operand(c, b));
}

// eqd and neqd: equal is ZF set and PF clear (PF marks an unordered pair).
void double_equality(compilation &c, S8 p, bool equal, U1 x, U1 y, U1 z)
{
    S8 jmpi = fusable_jmpi(c, p, z);
    compare_doubles(c, x, y);
    if (equal) {
        c.as.sete(x86::al);
        c.as.setnp(x86::cl);
        c.as.and_(x86::al, x86::cl);
    } else {
        c.as.setne(x86::al);
        c.as.setp(x86::cl);
        c.as.or_(x86::al, x86::cl);
    }
    c.as.movzx(x86::eax, x86::al);
    store_int(c, z, rax);
    end_compare(c, p, jmpi, x86::CondCode::kNZ);
}

// grd, greqd (swapped: lsd, lseqd): above and above-or-equal are false for unordered pairs.
void double_order(compilation &c, S8 p, Id setcc, x86::CondCode cond, U1 a, U1 b, U1 z)
{
    S8 jmpi = fusable_jmpi(c, p, z);
    bool z_is_operand = false; // z is an integer register, a and b double ones
    if (jmpi != 0 && truth_unread(c, jmpi, z)) {
        compare_doubles(c, a, b);
    } else {
        set_condition(c, setcc, z, z_is_operand, [&] { compare_doubles(c, a, b); });
    }
    end_compare(c, p, jmpi, cond);
}

// The three-operand form of a double instruction.
Id three_operand(Id op)
{
    switch (op) {
    case Id::kIdAddsd: return Id::kIdVaddsd;
    case Id::kIdSubsd: return Id::kIdVsubsd;
    case Id::kIdMulsd: return Id::kIdVmulsd;
    default: return Id::kIdVdivsd;
    }
}

// z = x OP y for the double instructions; xmm0 keeps the operand order exact.
// With AVX and x in a host register the three-operand form needs no move.
void double_binary(compilation &c, Id op, U1 x, U1 y, U1 z)
{
    if (c.avx && z != x && double_mapped(c, x)) {
        x86::Xmm hz = double_mapped(c, z) ? double_host(c, z) : x86::xmm0;
        c.as.emit(three_operand(op), hz, double_host(c, x), double_operand(c, y));
        store_double(c, z, hz);
        return;
    }
    if (double_mapped(c, z) && (z == x || z != y)) {
        x86::Xmm hz = double_host(c, z);
        load_double(c, hz, x);
        c.as.emit(op, hz, double_operand(c, y));
        return;
    }
    load_double(c, x86::xmm0, x);
    c.as.emit(op, x86::xmm0, double_operand(c, y));
    store_double(c, z, x86::xmm0);
}

// divi and modi: division by zero faults; a divisor of -1 gives -x and 0
// without the host's division (INT64_MIN / -1 would trap).
void int_division(compilation &c, S8 position, bool remainder, U1 x, U1 y, U1 z)
{
    load_int(c, rcx, y);
    c.as.test(rcx, rcx);
    fault_branch(c, x86::CondCode::kZ, position, fault_division_by_zero);
    load_int(c, rax, x);
    c.as.cmp(rcx, -1);
    forward_branch divide = branch_forward(c, x86::CondCode::kNE);
    if (remainder) {
        c.as.xor_(x86::eax, x86::eax);
    } else {
        c.as.neg(rax);
    }
    forward_branch done = jump_forward(c);
    bind_here(c, divide);
    c.as.cqo();
    c.as.idiv(rcx);
    if (remainder) c.as.mov(rax, rdx);
    bind_here(c, done);
    store_int(c, z, rax);
}

// smuli: counts outside 0 to 63 give 0 (the host masks the count): the
// shift in z's own register, then 0 over it when the count is out of range,
// which a branch taken in the usual case skips.
// In the copy of a loop checked before it, a count checked there is the plain shift.
void shift_left(compilation &c, S8 position, U1 x, U1 y, U1 z)
{
    x86::Gp dst = int_mapped(c, z) ? int_host(c, z) : x86::Gp(rax);
    load_int(c, rcx, y);
    load_int(c, dst, x);
    c.as.shl(dst, x86::cl);
    if (checked_before_the_loop(c, position)) {
        store_int(c, z, dst);
        return;
    }
    c.as.cmp(rcx, 63);
    forward_branch in_range = branch_forward(c, x86::CondCode::kBE);
    c.as.xor_(dst.r32(), dst.r32());
    bind_here(c, in_range);
    store_int(c, z, dst);
}

// sdivi: counts outside 0 to 63 shift by 63, which gives the sign.
void shift_right(compilation &c, S8 position, U1 x, U1 y, U1 z)
{
    x86::Gp dst = int_mapped(c, z) ? int_host(c, z) : x86::Gp(rax);
    load_int(c, rcx, y);
    if (!checked_before_the_loop(c, position)) {
        c.as.cmp(rcx, 63);
        forward_branch in_range = branch_forward(c, x86::CondCode::kBE);
        c.as.mov(x86::ecx, 63);
        bind_here(c, in_range);
    }
    load_int(c, dst, x);
    c.as.sar(dst, x86::cl);
    store_int(c, z, dst);
}

void logical_and(compilation &c, U1 x, U1 y, U1 z)
{
    c.as.xor_(x86::eax, x86::eax);
    c.as.xor_(x86::ecx, x86::ecx);
    test_int(c, x);
    c.as.setne(x86::al);
    test_int(c, y);
    c.as.setne(x86::cl);
    c.as.and_(x86::eax, x86::ecx);
    store_int(c, z, rax);
}

void logical_or(compilation &c, U1 x, U1 y, U1 z)
{
    load_int(c, rax, x);
    c.as.emit(Id::kIdOr, rax, int_operand(c, y));
    c.as.setne(x86::al);
    c.as.movzx(x86::eax, x86::al);
    store_int(c, z, rax);
}

// pushb to pushqw: the value of width bytes at, zero-extended, into z's
// host register or rcx; the register it is in.
x86::Gp load_data(compilation &c, const x86::Mem &at, U1 z, uint32_t width)
{
    x86::Gp dst = int_mapped(c, z) ? int_host(c, z) : x86::Gp(rcx);
    if (width == 1 || width == 2) {
        c.as.movzx(dst.r32(), at);
    } else if (width == 4) {
        c.as.mov(dst.r32(), at);
    } else {
        c.as.mov(dst, at);
    }
    return dst;
}

// pullb to pullqw: the low width bytes of x to at.
void store_data(compilation &c, const x86::Mem &at, U1 x, uint32_t width)
{
    if (c.map.int_zero[x]) {
        c.as.mov(at, 0);
        return;
    }
    x86::Gp src = rcx;
    if (int_mapped(c, x)) {
        src = int_host(c, x);
    } else {
        c.as.mov(rcx, int_memory(x));
    }
    x86::Gp part = width == 1 ? src.r8() : width == 2 ? src.r16() : width == 4 ? src.r32() : src;
    c.as.mov(at, part);
}

// pushb to pushqw at p. A jmpi on z right after is taken in: the loaded value
// is tested in its register (the ticks of the budget between, after the
// address check, as the interpreter counts), and stored only when a way on
// reads it.
void push_data(compilation &c, S8 p, uint32_t width)
{
    U1 x = reg(p, 1), y = reg(p, 2), z = reg(p, 3);
    x86::Gp value = load_data(c, checked_address(c, p, x, y, width), z, width);
    S8 jmpi = jmpi_testing(c, p, z);
    if (jmpi == 0 || !truth_unread(c, jmpi, z)) store_int(c, z, value);
    budget_tick(c, p);
    if (jmpi == 0) return;
    budget_tick(c, jmpi);
    c.as.test(value, value);
    fused_branch(c, jmpi, x86::CondCode::kNZ);
}

void pull_data(compilation &c, S8 position, U1 x, U1 y, U1 z, uint32_t width)
{
    store_data(c, checked_address(c, position, y, z, width), x, width);
}

// y = x.
void move_int(compilation &c, U1 x, U1 y)
{
    if (int_mapped(c, y)) {
        load_int(c, int_host(c, y), x);
    } else if (c.map.int_zero[x]) {
        c.as.mov(int_memory(y), 0);
    } else if (int_mapped(c, x)) {
        store_int(c, y, int_host(c, x));
    } else {
        load_int(c, rax, x);
        store_int(c, y, rax);
    }
}

void move_double(compilation &c, U1 x, U1 y)
{
    if (double_mapped(c, y)) {
        load_double(c, double_host(c, y), x);
    } else if (double_mapped(c, x)) {
        store_double(c, y, double_host(c, x));
    } else {
        c.as.mov(rax, double_memory(x));
        c.as.mov(double_memory(y), rax);
    }
}

// After a push or a pop of n bytes: the room it leaves, the top no longer known.
void pushed(compilation &c, S8 n)
{
    c.stack.push_room = std::max<S8>(c.stack.push_room - n, 0);
    c.stack.pop_room += n;
    c.stack.top_int = c.stack.top_double = no_register;
}

void popped(compilation &c, S8 n)
{
    c.stack.pop_room = std::max<S8>(c.stack.pop_room - n, 0);
    c.stack.push_room += n;
    c.stack.top_int = c.stack.top_double = no_register;
}

// The stack's 8-byte values are big-endian: src is stored byte-swapped below sp.
// sp moves first; the stub of a full stack moves it back. No check where a
// pop before made the room.
void push_quadword(compilation &c, S8 position, const x86::Gp &src)
{
    c.as.sub(stack_reg, 8);
    if (c.stack.push_room < 8) {
        c.as.cmp(stack_reg, record_field(offsetof(cpu_state, sp_bottom)));
        fault_branch(c, x86::CondCode::kB, position, fault_stack_full).stack_adjust = 8;
    }
    if (c.movbe) {
        c.as.movbe(x86::qword_ptr(stack_reg), src);
    } else {
        c.as.bswap(src);
        c.as.mov(x86::qword_ptr(stack_reg), src);
    }
    pushed(c, 8);
}

// dst = the big-endian 8-byte value at sp; sp moves up by 8 (first, undone by
// the stub). No check where a push before put the 8 bytes there.
void pop_quadword(compilation &c, S8 position, const x86::Gp &dst)
{
    c.as.add(stack_reg, 8);
    if (c.stack.pop_room < 8) {
        c.as.cmp(stack_reg, record_field(offsetof(cpu_state, sp_top)));
        fault_branch(c, x86::CondCode::kA, position, fault_stack_empty).stack_adjust = -8;
    }
    if (c.movbe) {
        c.as.movbe(dst, x86::qword_ptr(stack_reg, -8));
    } else {
        c.as.mov(dst, x86::qword_ptr(stack_reg, -8));
        c.as.bswap(dst);
    }
    popped(c, 8);
}

void stack_push_int(compilation &c, S8 position, U1 x)
{
    x86::Gp src = rcx;
    if (int_mapped(c, x) && c.movbe) {
        src = int_host(c, x);
    } else {
        load_int(c, rcx, x);
    }
    push_quadword(c, position, src);
    c.stack.top_int = x;
}

// A pop of what the push before left: the value is still in its register
// (unless a call into C++ since left its host register stale: the liveness
// pass does not count the pop as a read of it), so only sp moves (the stack
// bytes stay written, as the interpreter leaves them).
void stack_pop_int(compilation &c, S8 position, U1 x)
{
    if (c.stack.top_int != no_register && (int_slot_set(c.map, static_cast<U1>(c.stack.top_int)) & c.host_stale) == 0) {
        c.as.add(stack_reg, 8);
        if (c.stack.top_int != x) move_int(c, static_cast<U1>(c.stack.top_int), x);
        popped(c, 8);
        return;
    }
    x86::Gp dst = int_mapped(c, x) ? int_host(c, x) : x86::Gp(rcx);
    pop_quadword(c, position, dst);
    store_int(c, x, dst);
}

void stack_push_double(compilation &c, S8 position, U1 x)
{
    if (double_mapped(c, x)) {
        c.as.movq(rcx, double_host(c, x));
    } else {
        c.as.mov(rcx, double_memory(x));
    }
    push_quadword(c, position, rcx);
    c.stack.top_double = x;
}

void stack_pop_double(compilation &c, S8 position, U1 x)
{
    if (c.stack.top_double != no_register &&
        (double_slot_set(c.map, static_cast<U1>(c.stack.top_double)) & c.host_stale) == 0) {
        c.as.add(stack_reg, 8);
        if (c.stack.top_double != x) move_double(c, static_cast<U1>(c.stack.top_double), x);
        popped(c, 8);
        return;
    }
    pop_quadword(c, position, rcx);
    if (double_mapped(c, x)) {
        c.as.movq(double_host(c, x), rcx);
    } else {
        c.as.mov(double_memory(x), rcx);
    }
}

void stack_push_byte(compilation &c, S8 position, U1 x)
{
    if (c.stack.push_room < 1) {
        c.as.cmp(stack_reg, record_field(offsetof(cpu_state, sp_bottom)));
        fault_branch(c, x86::CondCode::kBE, position, fault_stack_full);
    }
    load_int(c, rcx, x);
    c.as.dec(stack_reg);
    c.as.mov(x86::byte_ptr(stack_reg), x86::cl);
    pushed(c, 1);
}

void stack_pop_byte(compilation &c, S8 position, U1 x)
{
    if (c.stack.pop_room < 1) {
        c.as.cmp(stack_reg, record_field(offsetof(cpu_state, sp_top)));
        fault_branch(c, x86::CondCode::kAE, position, fault_stack_empty);
    }
    x86::Gp dst = int_mapped(c, x) ? int_host(c, x) : x86::Gp(rcx);
    c.as.movzx(dst.r32(), x86::byte_ptr(stack_reg));
    c.as.inc(stack_reg);
    store_int(c, x, dst);
    popped(c, 1);
}

// loada and loadd: the address is known now, so only its bounds check runs.
void load_field(compilation &c, S8 position, U1 t, bool to_double)
{
    bounds_check(c, position, imm(word(position, 1)), imm(word(position, 2)));
    uint64_t a = field_address(position);
    if (a >= access_limit(data_mem_size, 8)) {
        fault_stub &stub = fault_jump(c, position, fault_data_address);
        stub.has_value = true;
        stub.value = static_cast<S8>(a);
        return;
    }
    x86::Mem at = constant_data(c, a, 8);
    if (to_double) {
        if (double_mapped(c, t)) {
            c.as.movsd(double_host(c, t), at);
        } else {
            c.as.mov(rcx, at);
            c.as.mov(double_memory(t), rcx);
        }
    } else {
        x86::Gp dst = int_mapped(c, t) ? int_host(c, t) : x86::Gp(rcx);
        c.as.mov(dst, at);
        store_int(c, t, dst);
    }
}

void set_constant(compilation &c, U1 t, S8 value)
{
    if (int_mapped(c, t)) {
        c.as.mov(int_host(c, t), imm(value));
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        c.as.mov(int_memory(t), imm(value));
    } else {
        c.as.mov(rax, imm(value));
        c.as.mov(int_memory(t), rax);
    }
}

// dst = value, in its shortest form.
void small_constant(compilation &c, const x86::Gp &dst, U1 value)
{
    if (value == 0) {
        c.as.xor_(dst, dst);
    } else {
        c.as.mov(dst, value);
    }
}

// intr0 and intr1: the service reads and writes the registers and sp in the
// record; every register is there during the call, for a CPU that ends in it.
void interrupt(compilation &c, S8 position, const void *service, U1 n, U1 a, U1 b, U1 d, bool four_arguments)
{
    module_call_exits module{};
    bool module_function = service == reinterpret_cast<const void *>(&intr0) && n == INTR0_call_function;
    // The ways of module_call that make no service call leave the record as
    // it was and the host registers as stale as they find them here (after
    // the service, on to done, the call's way meets them).
    slot_set current_before = c.record_current;
    if (module_function) {
        module_call(c, position, a, b, module);
        for (int k = 0; k < module.services; k++) bind_here(c, module.to_service[k]);
    }
    slot_set stale_on_the_ways = c.host_stale;
    save_for_call(c, all_slots);
    if (fits_int32(static_cast<uint64_t>(position))) {
        c.as.mov(record_field(offsetof(cpu_state, ep)), imm(position));
    } else {
        c.as.mov(rax, imm(position));
        c.as.mov(record_field(offsetof(cpu_state, ep)), rax);
    }
    c.as.mov(record_field(offsetof(cpu_state, sp)), stack_reg);
    c.as.mov(x86::rdi, cpu_reg);
    c.as.mov(x86::esi, n);
    small_constant(c, x86::edx, a);
    if (four_arguments) {
        small_constant(c, x86::ecx, b);
        small_constant(c, x86::r8d, d);
    }
    call_native(c, service);
    c.as.mov(stack_reg, record_field(offsetof(cpu_state, sp)));
    c.as.test(x86::al, x86::al);
    c.as.jz(c.exit);
    restore_after_call(c, position, service_written_slots(c.map, code, position));
    if (module_function) {
        meet_ways_without_call(c, stale_on_the_ways, current_before);
        for (int k = 0; k < module.dones; k++) bind_here(c, module.done[k]);
    }
    budget_tick(c, position);
}

// rcx = the native address of the code position in rax; faults unless an
// instruction starts there. The position's instruction number comes from the
// code index (its block's first number plus the position's step), its
// address from the table of entry offsets. Clobbers rax and rdx.
void native_target(compilation &c, S8 position)
{
    c.as.cmp(rax, imm(code_size));
    fault_branch(c, x86::CondCode::kAE, position, fault_bad_target);
    c.as.mov(rcx, imm(c.index.step.data()));
    c.as.movzx(x86::ecx, x86::byte_ptr(rcx, rax));
    c.as.cmp(x86::ecx, code_index::no_instruction);
    fault_branch(c, x86::CondCode::kE, position, fault_bad_target);
    c.as.mov(rdx, rax);
    c.as.shr(rdx, code_index::block_bits);
    c.as.mov(rax, imm(c.index.block_first.data()));
    c.as.add(x86::ecx, x86::dword_ptr(rax, rdx, 2));
    c.as.mov(rax, imm(c.entry_offset.data()));
    c.as.mov(x86::ecx, x86::dword_ptr(rax, rcx, 2));
    c.as.lea(rax, x86::ptr(c.image_start));
    c.as.add(rcx, rax);
}

// A call faults on a full return stack: rsp at the limit in the record.
void check_return_stack_room(compilation &c, S8 position)
{
    c.as.cmp(x86::rsp, record_field(offsetof(cpu_state, native_return_full)));
    fault_branch(c, x86::CondCode::kBE, position, fault_jumpstack_full);
}

// After a call of jsr or jsra, or a subroutine's body taken in: the stubs
// from number first on (the budget's tick before the call, a fault in the
// body) end the CPU with the call counted as made, returning here. In the
// copy of a loop, which has no offsets of its own among the program's, the
// return's offset is noted with the position after the call at p.
void returns_here(compilation &c, size_t first, S8 p)
{
    auto here = static_cast<uint32_t>(c.as.offset());
    for (size_t k = first; k < c.stubs.size(); k++) {
        c.stubs[k].has_return = true;
        c.stubs[k].return_offset = here;
    }
    if (c.copy != nullptr) c.copy_returns.push_back({here, static_cast<uint32_t>(p + instruction_length[code[p]])});
}

// A subroutine is taken into each call of it along at most this many of its
// instructions, walking over at most twice as many.
constexpr int region_instructions = 32;

enum class region_step : U1 {
    taken,    // emitted in line
    entry,    // the first of a straight run to a call, service or computed jump: called there
    skipped,  // in such a run after its first
    ret,      // an rts: the return from the call
};

// How a subroutine is taken into its calls: the instructions reached from
// its start straight on or by its jumps ahead, in their order.
struct region_plan {
    int count;
    S8 position[region_instructions];
    region_step step[region_instructions];
    S8 end;               // where the walk stopped
    bool falls_off;       // the last instruction taken in goes on at end, whose code is called
    bool returns;         // there is an rts or a jump to one
    int steps;
};

// The straight run of plan entries that goes on into index k becomes one
// call of its first instruction: k is a call, service or computed jump (an
// entry itself), or count when the last entry goes on at end. False when no
// entry goes straight on into k.
bool call_straight_run(region_plan &plan, int k)
{
    int first = k;
    while (first > 0 && plan.step[first - 1] == region_step::taken) {
        S8 q = plan.position[first - 1];
        S8 next = first == plan.count ? plan.end : plan.position[first];
        if (instruction_fact.effect[code[q]] == EFFECT_JUMP || q + instruction_length[code[q]] != next) break;
        first--;
    }
    if (first == k) return false;
    plan.step[first] = region_step::entry;
    for (int i = first + 1; i <= k && i < plan.count; i++) plan.step[i] = region_step::skipped;
    return true;
}

// Walks the subroutine at start: an rts ends a way, and so does a call, a
// service or a computed jump, where the subroutine's own code is called with
// the straight run before it (the return stack has its entry there as after
// a call from the jsr, and the rts it comes to returns to the code in line).
// c.region_jump marks the labels of the jumps seen (cleared again).
void plan_region(compilation &c, S8 start, region_plan &plan)
{
    plan.count = 0;
    plan.falls_off = plan.returns = false;
    plan.steps = 0;
    S8 named[region_instructions];
    int names = 0;
    bool goes_on = true;
    S8 furthest = start;
    S8 q = start;
    while (q < code_size && plan.count < region_instructions && plan.steps < 2 * region_instructions) {
        plan.steps++;
        U1 op = code[q];
        if (!goes_on) {
            if (q > furthest) break;
            if (!c.region_jump[instruction_number(c.index, q)]) {
                q += instruction_length[op];
                continue;
            }
        }
        U1 effect = instruction_fact.effect[op];
        int k = plan.count++;
        plan.position[k] = q;
        plan.step[k] = region_step::taken;
        goes_on = false;
        if (effect == EFFECT_RETURN) {
            plan.step[k] = region_step::ret;
            plan.returns = true;
        } else if (effect == EFFECT_CALL || effect == EFFECT_SERVICE || (effect == EFFECT_JUMP && label_field(op) == 0)) {
            plan.step[k] = region_step::entry;
            call_straight_run(plan, k);
        } else if (effect == EFFECT_JUMP) {
            S8 target = label_target(code, q);
            goes_on = op != OP_jmp;
            plan.returns |= code[target] == OP_rts;
            if (target > q && names < region_instructions) {
                furthest = std::max(furthest, target);
                c.region_jump[instruction_number(c.index, target)] = true;
                named[names++] = target;
            }
        } else {
            goes_on = true;
        }
        q += instruction_length[op];
    }
    plan.end = q;
    plan.falls_off = goes_on && !call_straight_run(plan, plan.count);
    for (int i = 0; i < names; i++) c.region_jump[instruction_number(c.index, named[i])] = false;
}

// The templates, one per opcode and named after it; each ends with the
// budget's tick unless it ticks before a jump of its own.

void emit_pushb(compilation &c, S8 p)
{
    push_data(c, p, 1);
}

void emit_pushw(compilation &c, S8 p)
{
    push_data(c, p, 2);
}

void emit_pushdw(compilation &c, S8 p)
{
    push_data(c, p, 4);
}

void emit_pushqw(compilation &c, S8 p)
{
    push_data(c, p, 8);
}

void emit_pushd(compilation &c, S8 p)
{
    U1 x = reg(p, 1), y = reg(p, 2), z = reg(p, 3);
    x86::Mem at = checked_address(c, p, x, y, 8);
    if (double_mapped(c, z)) {
        c.as.movsd(double_host(c, z), at);
    } else {
        c.as.mov(rcx, at);
        c.as.mov(double_memory(z), rcx);
    }
    budget_tick(c, p);
}

void emit_pullb(compilation &c, S8 p)
{
    pull_data(c, p, reg(p, 1), reg(p, 2), reg(p, 3), 1);
    budget_tick(c, p);
}

void emit_pullw(compilation &c, S8 p)
{
    pull_data(c, p, reg(p, 1), reg(p, 2), reg(p, 3), 2);
    budget_tick(c, p);
}

void emit_pulldw(compilation &c, S8 p)
{
    pull_data(c, p, reg(p, 1), reg(p, 2), reg(p, 3), 4);
    budget_tick(c, p);
}

void emit_pullqw(compilation &c, S8 p)
{
    pull_data(c, p, reg(p, 1), reg(p, 2), reg(p, 3), 8);
    budget_tick(c, p);
}

void emit_pulld(compilation &c, S8 p)
{
    U1 x = reg(p, 1), y = reg(p, 2), z = reg(p, 3);
    x86::Mem at = checked_address(c, p, y, z, 8);
    if (double_mapped(c, x)) {
        c.as.movsd(at, double_host(c, x));
    } else {
        c.as.mov(rcx, double_memory(x));
        c.as.mov(at, rcx);
    }
    budget_tick(c, p);
}

void emit_addi(compilation &c, S8 p)
{
    int_binary(c, Id::kIdAdd, true, reg(p, 1), reg(p, 2), reg(p, 3));
    if (c.wrong_addi) c.as.emit(Id::kIdAdd, int_operand(c, reg(p, 3)), 1);
    budget_tick(c, p);
}

// The integer and double instructions z = x OP y that take a host instruction each.
void emit_int_binary(compilation &c, S8 p, Id op, bool commutative)
{
    int_binary(c, op, commutative, reg(p, 1), reg(p, 2), reg(p, 3));
    budget_tick(c, p);
}

void emit_double_binary(compilation &c, S8 p, Id op)
{
    double_binary(c, op, reg(p, 1), reg(p, 2), reg(p, 3));
    budget_tick(c, p);
}

void emit_subi(compilation &c, S8 p) { emit_int_binary(c, p, Id::kIdSub, false); }
void emit_muli(compilation &c, S8 p) { emit_int_binary(c, p, Id::kIdImul, true); }
void emit_bandi(compilation &c, S8 p) { emit_int_binary(c, p, Id::kIdAnd, true); }
void emit_bori(compilation &c, S8 p) { emit_int_binary(c, p, Id::kIdOr, true); }
void emit_bxori(compilation &c, S8 p) { emit_int_binary(c, p, Id::kIdXor, true); }
void emit_addd(compilation &c, S8 p) { emit_double_binary(c, p, Id::kIdAddsd); }
void emit_subd(compilation &c, S8 p) { emit_double_binary(c, p, Id::kIdSubsd); }
void emit_muld(compilation &c, S8 p) { emit_double_binary(c, p, Id::kIdMulsd); }
void emit_divd(compilation &c, S8 p) { emit_double_binary(c, p, Id::kIdDivsd); }

void emit_divi(compilation &c, S8 p)
{
    int_division(c, p, false, reg(p, 1), reg(p, 2), reg(p, 3));
    budget_tick(c, p);
}

void emit_modi(compilation &c, S8 p)
{
    int_division(c, p, true, reg(p, 1), reg(p, 2), reg(p, 3));
    budget_tick(c, p);
}

void emit_smuli(compilation &c, S8 p)
{
    shift_left(c, p, reg(p, 1), reg(p, 2), reg(p, 3));
    budget_tick(c, p);
}

void emit_sdivi(compilation &c, S8 p)
{
    shift_right(c, p, reg(p, 1), reg(p, 2), reg(p, 3));
    budget_tick(c, p);
}

void emit_andi(compilation &c, S8 p)
{
    logical_and(c, reg(p, 1), reg(p, 2), reg(p, 3));
    budget_tick(c, p);
}

void emit_ori(compilation &c, S8 p)
{
    logical_or(c, reg(p, 1), reg(p, 2), reg(p, 3));
    budget_tick(c, p);
}

void emit_int_compare(compilation &c, S8 p, Id setcc, x86::CondCode cond)
{
    int_compare(c, p, setcc, cond, reg(p, 1), reg(p, 2), reg(p, 3));
}

void emit_eqi(compilation &c, S8 p) { emit_int_compare(c, p, Id::kIdSete, x86::CondCode::kE); }
void emit_neqi(compilation &c, S8 p) { emit_int_compare(c, p, Id::kIdSetne, x86::CondCode::kNE); }
void emit_gri(compilation &c, S8 p) { emit_int_compare(c, p, Id::kIdSetg, x86::CondCode::kG); }
void emit_lsi(compilation &c, S8 p) { emit_int_compare(c, p, Id::kIdSetl, x86::CondCode::kL); }
void emit_greqi(compilation &c, S8 p) { emit_int_compare(c, p, Id::kIdSetge, x86::CondCode::kGE); }
void emit_lseqi(compilation &c, S8 p) { emit_int_compare(c, p, Id::kIdSetle, x86::CondCode::kLE); }
void emit_eqd(compilation &c, S8 p) { double_equality(c, p, true, reg(p, 1), reg(p, 2), reg(p, 3)); }
void emit_neqd(compilation &c, S8 p) { double_equality(c, p, false, reg(p, 1), reg(p, 2), reg(p, 3)); }
void emit_grd(compilation &c, S8 p) { double_order(c, p, Id::kIdSeta, x86::CondCode::kA, reg(p, 1), reg(p, 2), reg(p, 3)); }
void emit_lsd(compilation &c, S8 p) { double_order(c, p, Id::kIdSeta, x86::CondCode::kA, reg(p, 2), reg(p, 1), reg(p, 3)); }
void emit_greqd(compilation &c, S8 p) { double_order(c, p, Id::kIdSetae, x86::CondCode::kAE, reg(p, 1), reg(p, 2), reg(p, 3)); }
void emit_lseqd(compilation &c, S8 p) { double_order(c, p, Id::kIdSetae, x86::CondCode::kAE, reg(p, 2), reg(p, 1), reg(p, 3)); }

void emit_jmp(compilation &c, S8 p)
{
    budget_tick(c, p);
    jump_to(c, label_target(code, p));
}

void emit_stpushb(compilation &c, S8 p)
{
    stack_push_byte(c, p, reg(p, 1));
    budget_tick(c, p);
}

void emit_stpopb(compilation &c, S8 p)
{
    stack_pop_byte(c, p, reg(p, 1));
    budget_tick(c, p);
}

void emit_stpushi(compilation &c, S8 p)
{
    stack_push_int(c, p, reg(p, 1));
    budget_tick(c, p);
}

void emit_stpopi(compilation &c, S8 p)
{
    stack_pop_int(c, p, reg(p, 1));
    budget_tick(c, p);
}

void emit_stpushd(compilation &c, S8 p)
{
    stack_push_double(c, p, reg(p, 1));
    budget_tick(c, p);
}

void emit_stpopd(compilation &c, S8 p)
{
    stack_pop_double(c, p, reg(p, 1));
    budget_tick(c, p);
}

void emit_loada(compilation &c, S8 p)
{
    load_field(c, p, reg(p, 3), false);
    budget_tick(c, p);
}

void emit_loadd(compilation &c, S8 p)
{
    load_field(c, p, reg(p, 3), true);
    budget_tick(c, p);
}

void emit_intr0(compilation &c, S8 p)
{
    interrupt(c, p, reinterpret_cast<const void *>(&intr0), reg(p, 1), reg(p, 2), reg(p, 3), reg(p, 4), true);
}

void emit_intr1(compilation &c, S8 p)
{
    interrupt(c, p, reinterpret_cast<const void *>(&intr1), reg(p, 1), reg(p, 2), 0, 0, false);
}

// inclsijmpi and decgrijmpi: x moves by one, then the jump when x < y (x > y going down).
void count_and_branch(compilation &c, S8 p, bool up)
{
    U1 x = reg(p, 1), y = reg(p, 2);
    c.as.emit(up ? Id::kIdAdd : Id::kIdSub, int_operand(c, x), 1);
    budget_tick(c, p);
    compare_ints(c, x, y);
    branch_to(c, up ? x86::CondCode::kL : x86::CondCode::kG, label_target(code, p));
}

void emit_inclsijmpi(compilation &c, S8 p) { count_and_branch(c, p, true); }
void emit_decgrijmpi(compilation &c, S8 p) { count_and_branch(c, p, false); }

void emit_movi(compilation &c, S8 p)
{
    move_int(c, reg(p, 1), reg(p, 2));
    budget_tick(c, p);
}

void emit_movd(compilation &c, S8 p)
{
    move_double(c, reg(p, 1), reg(p, 2));
    budget_tick(c, p);
}

void emit_loadl(compilation &c, S8 p)
{
    set_constant(c, reg(p, 2), word(p, 1));
    budget_tick(c, p);
}

void emit_jmpa(compilation &c, S8 p)
{
    load_int(c, rax, reg(p, 1));
    native_target(c, p);
    budget_tick(c, p);
    c.as.jmp(rcx);
}

// A subroutine with a way to its rts within its plan is taken in: a full
// return stack faults at the jsr as for a call, the instructions follow with
// their own positions (what is known of the stack goes on into them from
// the call), and the stub of a fault among them pushes the return address,
// so that the CPU ends inside the call as it would. A jump to an instruction
// not taken in calls the subroutine's code there.
void emit_jsr(compilation &c, S8 p)
{
    S8 target = label_target(code, p);
    region_plan plan;
    plan_region(c, target, plan);
    c.look_steps += static_cast<U8>(plan.steps);
    if (!checked_before_the_loop(c, p)) check_return_stack_room(c, p);
    size_t first = c.stubs.size();
    budget_tick(c, p);
    if (!plan.returns) {
        call_to(c, target);
        returns_here(c, first, p);
        return;
    }
    inline_region region;
    c.inlining = &region;
    std::vector<forward_branch> to_join;
    // After an rts or a call: on to the end of the code in line, unless it is right here.
    auto leave = [&](int k) {
        bool more = plan.falls_off || !region.waiting.empty();
        for (int i = k + 1; i < plan.count && !more; i++) more = plan.step[i] != region_step::skipped;
        if (more) to_join.push_back(jump_forward(c));
    };
    // The labels that jumps back among the instructions taken in name are reached from after them too.
    S8 back[region_instructions];
    int backs = 0;
    for (int k = 0; k < plan.count; k++) {
        S8 q = plan.position[k];
        if (plan.step[k] != region_step::taken || label_field(code[q]) == 0 || label_target(code, q) > q) continue;
        back[backs++] = label_target(code, q);
        c.region_jump[instruction_number(c.index, back[backs - 1])] = true;
    }
    S8 taken_in = 0;  // the jmpi a compare took in
    S8 next = target; // where the code before goes on, or -1
    for (int k = 0; k < plan.count; k++) {
        S8 q = plan.position[k];
        if (plan.step[k] == region_step::skipped) continue;
        if (q == taken_in) {
            next = q + instruction_length[OP_jmpi];
            continue;
        }
        bool from_before_only = !c.computed_entries && !c.region_jump[instruction_number(c.index, q)];
        if (plan.step[k] == region_step::taken && from_before_only && c.is_target[instruction_number(c.index, q)] && k > 0) {
            // Reached only from the code in line before it: what that knows of the stack's room holds here.
            stack_facts known = next == q ? c.stack : stack_facts{INT64_MAX, INT64_MAX, no_register, no_register};
            bool reached = next == q;
            for (const inline_region::jump &j : region.waiting) {
                if (j.target != q) continue;
                known = {std::min(known.push_room, j.push_room), std::min(known.pop_room, j.pop_room), no_register, no_register};
                reached = true;
            }
            forget_at_entry(c);
            if (reached) c.stack = known;
            bind_inline(c, q);
            emit_template(c, q);
        } else {
            bind_inline(c, q);
            if (plan.step[k] == region_step::ret) {
                code_place_here(c, q);
                budget_tick(c, q);
                leave(k);
            } else if (plan.step[k] == region_step::entry) {
                code_place_here(c, q);
                call_to(c, q);
                leave(k);
            } else if (k == 0 && from_before_only) {
                emit_template(c, q);  // what the call knows goes on into the subroutine
            } else {
                emit_instruction(c, q);
            }
        }
        next = plan.step[k] != region_step::taken || code[q] == OP_jmp ? -1 : q + instruction_length[code[q]];
        taken_in = c.fused_jmpi;
        c.fused_jmpi = 0;
    }
    for (int i = 0; i < backs; i++) c.region_jump[instruction_number(c.index, back[i])] = false;
    if (plan.falls_off) {
        call_to(c, plan.end);
        if (!region.waiting.empty()) to_join.push_back(jump_forward(c));
    }
    // The jumps to instructions not taken in: to an rts, the return; elsewhere, a call of the code there.
    while (!region.waiting.empty()) {
        S8 out = region.waiting.front().target;
        bind_inline(c, out);
        forget_at_entry(c);  // reached by the jumps, not from the code emitted before
        if (code[out] == OP_rts) {
            budget_tick(c, out);
        } else {
            call_to(c, out);
        }
        if (!region.waiting.empty()) to_join.push_back(jump_forward(c));
    }
    c.inlining = nullptr;
    for (forward_branch b : to_join) bind_here(c, b);
    returns_here(c, first, p);
}

void emit_jsra(compilation &c, S8 p)
{
    load_int(c, rax, reg(p, 1));
    check_return_stack_room(c, p);
    native_target(c, p);
    size_t first = c.stubs.size();
    budget_tick(c, p);
    c.as.call(rcx);
    returns_here(c, first, p);
}

void emit_rts(compilation &c, S8 p)
{
    c.as.cmp(x86::rsp, record_field(offsetof(cpu_state, native_return_base)));
    fault_branch(c, x86::CondCode::kAE, p, fault_jumpstack_empty);
    budget_tick(c, p);
    c.as.ret();
}

void emit_load(compilation &c, S8 p)
{
    set_constant(c, reg(p, 3), static_cast<S8>(field_address(p)));
    budget_tick(c, p);
}

void emit_noti(compilation &c, S8 p)
{
    U1 x = reg(p, 1), z = reg(p, 2);
    S8 jmpi = fusable_jmpi(c, p, z);
    if (jmpi != 0 && truth_unread(c, jmpi, z)) {
        test_int(c, x);
    } else {
        set_condition(c, Id::kIdSete, z, x == z, [&] { test_int(c, x); });
    }
    end_compare(c, p, jmpi, x86::CondCode::kE);
}

// Generated from the opcode list: a row without its emit_ function fails to
// compile. The stack templates keep c.stack themselves; after the others it
// follows their effect. A written register drops the checked addresses it is in.
bool emit_template(compilation &c, S8 p)
{
    if (instruction_length[code[p]] == 0) return false;
    code_place_here(c, p);
    size_t places = c.places != nullptr ? c.places->size() : 0;
    enter_instruction(c, p);
    switch (code[p]) {
#define W5_TEMPLATE_CASE(num, name, ...) \
    case num: emit_##name(c, p); break;
        W5_OPCODE_LIST(W5_TEMPLATE_CASE)
#undef W5_TEMPLATE_CASE
    }
    // The code after a subroutine taken in is the call's again.
    if (c.places != nullptr && c.places->size() != places) code_place_here(c, p);
    leave_instruction(c, p);
    U1 op = code[p];
    if (U1 k = instruction_fact.written[op]; k != 0 && opcode[op].type[k - 1] == ARG_IREG)
        forget_checked_addresses(c, reg(p, k));
    switch (instruction_fact.effect[op]) {
    case EFFECT_PUSH:
    case EFFECT_POP: break;
    case EFFECT_CALL:
    case EFFECT_RETURN:
    case EFFECT_SERVICE:
        c.stack = nothing_known;
        c.checked.count = 0;
        break;
    case EFFECT_STORE: c.stack.top_int = c.stack.top_double = no_register; break;
    default:
        if (U1 k = instruction_fact.written[op]; k != 0) {
            S2 written = reg(p, k);
            if (opcode[op].type[k - 1] == ARG_IREG && written == c.stack.top_int) c.stack.top_int = no_register;
            if (opcode[op].type[k - 1] == ARG_DREG && written == c.stack.top_double) c.stack.top_double = no_register;
        }
    }
    return true;
}

} // namespace

void find_short_lived_registers(compilation &c)
{
    std::fill(std::begin(c.short_lived), std::end(c.short_lived), !c.computed_entries);
    S2 written_before = -1;  // the integer register the instruction before wrote
    for (S8 i : code_walk(code, code_size)) {
        c.look_steps++;
        U1 op = code[i];
        U1 effect = instruction_fact.effect[op];
        bool service = effect == EFFECT_SERVICE;
        U1 w = service ? 0 : instruction_fact.written[op];
        bool straight_on = !c.is_target[instruction_number(c.index, i)];
        for (int a = 1; a <= opcode[op].args; a++) {
            // A count-and-branch reads the register it writes.
            bool names_register = service ? a >= 2 : opcode[op].type[a - 1] == ARG_IREG;
            if (!names_register || (a == w && effect != EFFECT_JUMP)) continue;
            U1 r = reg(i, a);
            if (!straight_on || written_before != r) c.short_lived[r] = false;
        }
        written_before = w != 0 && opcode[op].type[w - 1] == ARG_IREG ? reg(i, w) : -1;
    }
}

void mark_region_entries(compilation &c, S8 target)
{
    region_plan plan;
    plan_region(c, target, plan);
    c.look_steps += static_cast<U8>(plan.steps);
    if (!plan.returns) return;
    for (int k = 0; k < plan.count; k++)
        if (plan.step[k] == region_step::entry) c.is_target[instruction_number(c.index, plan.position[k])] = true;
    if (plan.falls_off) c.is_target[instruction_number(c.index, plan.end)] = true;
}

void emit_jmpi(compilation &c, S8 p)
{
    budget_tick(c, p);
    test_int(c, reg(p, 1));
    branch_to(c, x86::CondCode::kNZ, label_target(code, p));
}

bool emit_instruction(compilation &c, S8 p)
{
    if (c.computed_entries || c.is_target[instruction_number(c.index, p)]) forget_at_entry(c);
    return emit_template(c, p);
}

} // namespace jit
