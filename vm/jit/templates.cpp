// One template per instruction. Each reads its operands from code memory at
// compile time and emits the host instructions that do the instruction's
// work; the next instruction's code follows, so a template that continues
// emits no jump. Checks branch to out-of-line stubs.
#include "format/opcodes.h"
#include "vm/config.h"
#include "vm/jit/emitter.h"
#include "vm/memory_bounds.h"
#include "vm/state.h"

#include <cstring>

namespace jit {

namespace {

using x86::rax;
using x86::rcx;
using x86::rdx;

S8 code_s8(S8 at)
{
    S8 v;
    std::memcpy(&v, code + at, 8);
    return v;
}

// An access of width bytes at address A lies in data memory when A < limit.
uint64_t access_limit(S8 width)
{
    return data_mem_size >= width ? static_cast<uint64_t>(data_mem_size - width + 1) : 0;
}

bool fits_int32(uint64_t v)
{
    return v <= 0x7fffffff;
}

// rax = regi[x] + regi[y]; on to the fault stub when it is not below the limit of width.
void checked_address(compilation &c, S8 position, U1 x, U1 y, S8 width)
{
    if (int_mapped(c, x) && int_mapped(c, y)) {
        c.as.lea(rax, x86::ptr(int_host(c, x), int_host(c, y)));
    } else {
        load_int(c, rax, x);
        c.as.emit(Id::kIdAdd, rax, int_operand(c, y));
    }
    uint64_t limit = access_limit(width);
    if (fits_int32(limit)) {
        c.as.cmp(rax, imm(limit));
    } else {
        c.as.mov(rcx, imm(limit));
        c.as.cmp(rax, rcx);
    }
    c.as.jae(fault_at(c, position, fault_data_address));
}

// The bounds build's check of base + offset; the values are in the record or immediate.
void bounds_check(compilation &c, S8 position, const Operand &base, const Operand &offset)
{
    if constexpr (bounds_build) {
        spill_registers(c);
        c.as.emit(Id::kIdMov, x86::rdi, base);
        c.as.emit(Id::kIdMov, x86::rsi, offset);
        call_native(c, reinterpret_cast<const void *>(&memory_bounds));
        reload_registers(c);
        c.as.test(x86::ax, x86::ax);
        c.as.jnz(fault_at(c, position, fault_bounds));
    }
}

void register_bounds_check(compilation &c, S8 position, U1 base, U1 offset)
{
    if constexpr (bounds_build) bounds_check(c, position, int_memory(base), int_memory(offset));
}

// The data address of an instruction with an address and an offset field, wrapping.
uint64_t field_address(S8 position)
{
    return static_cast<uint64_t>(code_s8(position + 1)) + static_cast<uint64_t>(code_s8(position + 9));
}

// Memory operand of width bytes at the constant data address a (rax is used beyond 2 GiB).
x86::Mem constant_data(compilation &c, uint64_t a, uint32_t width)
{
    if (fits_int32(a)) return x86::ptr(data_reg, static_cast<int32_t>(a), width);
    c.as.mov(rax, imm(a));
    return x86::ptr(data_reg, rax, 0, 0, width);
}

// z = x OP y for the two-operand integer instructions.
void int_binary(compilation &c, Id op, bool commutative, U1 x, U1 y, U1 z)
{
    if (int_mapped(c, z)) {
        x86::Gp hz = int_host(c, z);
        if (z == x) {
            c.as.emit(op, hz, int_operand(c, y));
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

// The jmpi right after the instruction at p when it tests z and no jump names
// it: that pair becomes one compare and one conditional branch. Its ticks of
// the budget come first (the flags must survive to the branch); the budget
// ending there instead leaves only a register of a CPU that ends unwritten.
S8 fusable_jmpi(compilation &c, S8 p, U1 z)
{
    S8 next = p + instruction_length[code[p]];
    if (next >= code_size || code[next] != OP_jmpi || code[next + 1] != z || c.target[static_cast<size_t>(next)].isValid())
        return 0;
    budget_tick(c, p);
    budget_tick(c, next);
    return next;
}

// The branch of a fused jmpi, taken when the compare's condition holds.
void fused_branch(compilation &c, S8 jmpi, Id jcc)
{
    S8 target;
    std::memcpy(&target, code + jmpi + 2, 8);
    c.as.emit(jcc, c.target[static_cast<size_t>(target)]);
    c.fused_jmpi = jmpi;
    Label &after = c.target[static_cast<size_t>(jmpi + instruction_length[OP_jmpi])];
    if (!after.isValid()) after = c.as.newLabel();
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

void int_compare(compilation &c, S8 p, Id setcc, Id jcc, U1 x, U1 y, U1 z)
{
    S8 jmpi = fusable_jmpi(c, p, z);
    set_condition(c, setcc, z, z == x || z == y, [&] { compare_ints(c, x, y); });
    if (jmpi != 0) fused_branch(c, jmpi, jcc);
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
    if (jmpi != 0) fused_branch(c, jmpi, Id::kIdJnz);
}

// grd, greqd (swapped: lsd, lseqd): above and above-or-equal are false for unordered pairs.
void double_order(compilation &c, S8 p, Id setcc, Id jcc, U1 a, U1 b, U1 z)
{
    S8 jmpi = fusable_jmpi(c, p, z);
    bool z_is_operand = false; // z is an integer register, a and b double ones
    set_condition(c, setcc, z, z_is_operand, [&] { compare_doubles(c, a, b); });
    if (jmpi != 0) fused_branch(c, jmpi, jcc);
}

// z = x OP y for the double instructions; xmm0 keeps the operand order exact.
void double_binary(compilation &c, Id op, U1 x, U1 y, U1 z)
{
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
    c.as.jz(fault_at(c, position, fault_division_by_zero));
    load_int(c, rax, x);
    Label divide = c.as.newLabel(), done = c.as.newLabel();
    c.as.cmp(rcx, -1);
    c.as.jne(divide);
    if (remainder) {
        c.as.xor_(x86::eax, x86::eax);
    } else {
        c.as.neg(rax);
    }
    c.as.jmp(done);
    c.as.bind(divide);
    c.as.cqo();
    c.as.idiv(rcx);
    if (remainder) c.as.mov(rax, rdx);
    c.as.bind(done);
    store_int(c, z, rax);
}

// smuli: counts outside 0 to 63 give 0 (the host masks the count).
void shift_left(compilation &c, U1 x, U1 y, U1 z)
{
    load_int(c, rcx, y);
    load_int(c, rax, x);
    c.as.shl(rax, x86::cl);
    c.as.xor_(x86::edx, x86::edx);
    c.as.cmp(rcx, 64);
    c.as.cmovae(rax, rdx);
    store_int(c, z, rax);
}

// sdivi: counts outside 0 to 63 shift by 63, which gives the sign.
void shift_right(compilation &c, U1 x, U1 y, U1 z)
{
    load_int(c, rcx, y);
    c.as.mov(x86::edx, 63);
    c.as.cmp(rcx, rdx);
    c.as.cmova(rcx, rdx);
    load_int(c, rax, x);
    c.as.sar(rax, x86::cl);
    store_int(c, z, rax);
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

// pushb to pushqw: z = the value of width bytes at rax, zero-extended.
void load_data(compilation &c, U1 z, uint32_t width)
{
    x86::Gp dst = int_mapped(c, z) ? int_host(c, z) : x86::Gp(rcx);
    x86::Mem at = x86::ptr(data_reg, rax, 0, 0, width);
    if (width == 1 || width == 2) {
        c.as.movzx(dst.r32(), at);
    } else if (width == 4) {
        c.as.mov(dst.r32(), at);
    } else {
        c.as.mov(dst, at);
    }
    store_int(c, z, dst);
}

// pullb to pullqw: the low width bytes of x to rax.
void store_data(compilation &c, U1 x, uint32_t width)
{
    if (c.map.int_zero[x]) {
        c.as.mov(x86::ptr(data_reg, rax, 0, 0, width), 0);
        return;
    }
    x86::Gp src = rcx;
    if (int_mapped(c, x)) {
        src = int_host(c, x);
    } else {
        c.as.mov(rcx, int_memory(x));
    }
    x86::Gp part = width == 1 ? src.r8() : width == 2 ? src.r16() : width == 4 ? src.r32() : src;
    c.as.mov(x86::ptr(data_reg, rax, 0, 0, width), part);
}

void push_data(compilation &c, S8 position, U1 x, U1 y, U1 z, uint32_t width)
{
    register_bounds_check(c, position, x, y);
    checked_address(c, position, x, y, width);
    load_data(c, z, width);
}

void pull_data(compilation &c, S8 position, U1 x, U1 y, U1 z, uint32_t width)
{
    register_bounds_check(c, position, y, z);
    checked_address(c, position, y, z, width);
    store_data(c, x, width);
}

// The stack's 8-byte values are big-endian: src is stored byte-swapped below sp.
// sp moves first; the stub of a full stack moves it back.
void push_quadword(compilation &c, S8 position, const x86::Gp &src)
{
    c.as.sub(stack_reg, 8);
    c.as.cmp(stack_reg, record_field(offsetof(cpu_state, sp_bottom)));
    c.as.jb(fault_at(c, position, fault_stack_full));
    c.stubs.back().stack_adjust = 8;
    if (c.movbe) {
        c.as.movbe(x86::qword_ptr(stack_reg), src);
    } else {
        c.as.bswap(src);
        c.as.mov(x86::qword_ptr(stack_reg), src);
    }
}

// dst = the big-endian 8-byte value at sp; sp moves up by 8 (first, undone by the stub).
void pop_quadword(compilation &c, S8 position, const x86::Gp &dst)
{
    c.as.add(stack_reg, 8);
    c.as.cmp(stack_reg, record_field(offsetof(cpu_state, sp_top)));
    c.as.ja(fault_at(c, position, fault_stack_empty));
    c.stubs.back().stack_adjust = -8;
    if (c.movbe) {
        c.as.movbe(dst, x86::qword_ptr(stack_reg, -8));
    } else {
        c.as.mov(dst, x86::qword_ptr(stack_reg, -8));
        c.as.bswap(dst);
    }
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
}

void stack_pop_int(compilation &c, S8 position, U1 x)
{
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
}

void stack_pop_double(compilation &c, S8 position, U1 x)
{
    pop_quadword(c, position, rcx);
    if (double_mapped(c, x)) {
        c.as.movq(double_host(c, x), rcx);
    } else {
        c.as.mov(double_memory(x), rcx);
    }
}

void stack_push_byte(compilation &c, S8 position, U1 x)
{
    c.as.cmp(stack_reg, record_field(offsetof(cpu_state, sp_bottom)));
    c.as.jbe(fault_at(c, position, fault_stack_full));
    load_int(c, rcx, x);
    c.as.dec(stack_reg);
    c.as.mov(x86::byte_ptr(stack_reg), x86::cl);
}

void stack_pop_byte(compilation &c, S8 position, U1 x)
{
    c.as.cmp(stack_reg, record_field(offsetof(cpu_state, sp_top)));
    c.as.jae(fault_at(c, position, fault_stack_empty));
    x86::Gp dst = int_mapped(c, x) ? int_host(c, x) : x86::Gp(rcx);
    c.as.movzx(dst.r32(), x86::byte_ptr(stack_reg));
    c.as.inc(stack_reg);
    store_int(c, x, dst);
}

// loada and loadd: the address is known now, so only its bounds check runs.
void load_field(compilation &c, S8 position, U1 t, bool to_double)
{
    bounds_check(c, position, imm(code_s8(position + 1)), imm(code_s8(position + 9)));
    uint64_t a = field_address(position);
    if (a >= access_limit(8)) {
        c.as.jmp(fault_with_value(c, position, fault_data_address, static_cast<S8>(a)));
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

// intr0 and intr1: the service reads and writes the registers and sp in the record.
void interrupt(compilation &c, S8 position, const void *service, U1 n, U1 a, U1 b, U1 d, bool four_arguments)
{
    spill_registers(c);
    c.as.mov(rax, imm(position));
    c.as.mov(record_field(offsetof(cpu_state, ep)), rax);
    c.as.mov(record_field(offsetof(cpu_state, sp)), stack_reg);
    c.as.mov(x86::rdi, cpu_reg);
    c.as.mov(x86::esi, n);
    c.as.mov(x86::edx, a);
    if (four_arguments) {
        c.as.mov(x86::ecx, b);
        c.as.mov(x86::r8d, d);
    }
    call_native(c, service);
    c.as.mov(stack_reg, record_field(offsetof(cpu_state, sp)));
    c.as.test(x86::al, x86::al);
    c.as.jz(c.exit);
    reload_registers(c);
    budget_tick(c, position);
}

// rcx = the native address of the code position in rax; faults unless an instruction starts there.
void native_target(compilation &c, S8 position)
{
    Label bad = fault_at(c, position, fault_bad_target);
    c.as.cmp(rax, imm(code_size));
    c.as.jae(bad);
    c.as.mov(rcx, imm(c.native_at));
    c.as.mov(rcx, x86::qword_ptr(rcx, rax, 3));
    c.as.test(rcx, rcx);
    c.as.jz(bad);
}

// The return-stack depth grows by one; a full stack (depth_reg positive afterwards) faults.
void enter_subroutine(compilation &c, S8 position)
{
    c.as.inc(depth_reg);
    c.as.jg(fault_at(c, position, fault_jumpstack_full, true));
}

// The native call of jsr and jsra; it returns to the next instruction's code.
void call_subroutine(compilation &c, S8 position, const Operand &target)
{
    Label return_address = c.as.newLabel();
    budget_tick(c, position, return_address);
    c.as.emit(Id::kIdCall, target);
    c.as.bind(return_address);
}

} // namespace

void emit_jmpi(compilation &c, S8 p)
{
    budget_tick(c, p);
    test_int(c, code[p + 1]);
    c.as.jnz(c.target[static_cast<size_t>(code_s8(p + 2))]);
}

bool emit_instruction(compilation &c, S8 p)
{
    const U1 *arg = code + p;
    U1 op = arg[0];
    switch (op) {
    case OP_pushb: push_data(c, p, arg[1], arg[2], arg[3], 1); break;
    case OP_pushw: push_data(c, p, arg[1], arg[2], arg[3], 2); break;
    case OP_pushdw: push_data(c, p, arg[1], arg[2], arg[3], 4); break;
    case OP_pushqw: push_data(c, p, arg[1], arg[2], arg[3], 8); break;
    case OP_pushd:
        register_bounds_check(c, p, arg[1], arg[2]);
        checked_address(c, p, arg[1], arg[2], 8);
        if (double_mapped(c, arg[3])) {
            c.as.movsd(double_host(c, arg[3]), x86::qword_ptr(data_reg, rax));
        } else {
            c.as.mov(rcx, x86::qword_ptr(data_reg, rax));
            c.as.mov(double_memory(arg[3]), rcx);
        }
        break;
    case OP_pullb: pull_data(c, p, arg[1], arg[2], arg[3], 1); break;
    case OP_pullw: pull_data(c, p, arg[1], arg[2], arg[3], 2); break;
    case OP_pulldw: pull_data(c, p, arg[1], arg[2], arg[3], 4); break;
    case OP_pullqw: pull_data(c, p, arg[1], arg[2], arg[3], 8); break;
    case OP_pulld:
        register_bounds_check(c, p, arg[2], arg[3]);
        checked_address(c, p, arg[2], arg[3], 8);
        if (double_mapped(c, arg[1])) {
            c.as.movsd(x86::qword_ptr(data_reg, rax), double_host(c, arg[1]));
        } else {
            c.as.mov(rcx, double_memory(arg[1]));
            c.as.mov(x86::qword_ptr(data_reg, rax), rcx);
        }
        break;
    case OP_addi:
        int_binary(c, Id::kIdAdd, true, arg[1], arg[2], arg[3]);
        if (c.wrong_addi) c.as.emit(Id::kIdAdd, int_operand(c, arg[3]), 1);
        break;
    case OP_subi: int_binary(c, Id::kIdSub, false, arg[1], arg[2], arg[3]); break;
    case OP_muli: int_binary(c, Id::kIdImul, true, arg[1], arg[2], arg[3]); break;
    case OP_divi: int_division(c, p, false, arg[1], arg[2], arg[3]); break;
    case OP_addd: double_binary(c, Id::kIdAddsd, arg[1], arg[2], arg[3]); break;
    case OP_subd: double_binary(c, Id::kIdSubsd, arg[1], arg[2], arg[3]); break;
    case OP_muld: double_binary(c, Id::kIdMulsd, arg[1], arg[2], arg[3]); break;
    case OP_divd: double_binary(c, Id::kIdDivsd, arg[1], arg[2], arg[3]); break;
    case OP_smuli: shift_left(c, arg[1], arg[2], arg[3]); break;
    case OP_sdivi: shift_right(c, arg[1], arg[2], arg[3]); break;
    case OP_andi: logical_and(c, arg[1], arg[2], arg[3]); break;
    case OP_ori: logical_or(c, arg[1], arg[2], arg[3]); break;
    case OP_bandi: int_binary(c, Id::kIdAnd, true, arg[1], arg[2], arg[3]); break;
    case OP_bori: int_binary(c, Id::kIdOr, true, arg[1], arg[2], arg[3]); break;
    case OP_bxori: int_binary(c, Id::kIdXor, true, arg[1], arg[2], arg[3]); break;
    case OP_modi: int_division(c, p, true, arg[1], arg[2], arg[3]); break;
    case OP_eqi: int_compare(c, p, Id::kIdSete, Id::kIdJe, arg[1], arg[2], arg[3]); break;
    case OP_neqi: int_compare(c, p, Id::kIdSetne, Id::kIdJne, arg[1], arg[2], arg[3]); break;
    case OP_gri: int_compare(c, p, Id::kIdSetg, Id::kIdJg, arg[1], arg[2], arg[3]); break;
    case OP_lsi: int_compare(c, p, Id::kIdSetl, Id::kIdJl, arg[1], arg[2], arg[3]); break;
    case OP_greqi: int_compare(c, p, Id::kIdSetge, Id::kIdJge, arg[1], arg[2], arg[3]); break;
    case OP_lseqi: int_compare(c, p, Id::kIdSetle, Id::kIdJle, arg[1], arg[2], arg[3]); break;
    case OP_eqd: double_equality(c, p, true, arg[1], arg[2], arg[3]); break;
    case OP_neqd: double_equality(c, p, false, arg[1], arg[2], arg[3]); break;
    case OP_grd: double_order(c, p, Id::kIdSeta, Id::kIdJa, arg[1], arg[2], arg[3]); break;
    case OP_lsd: double_order(c, p, Id::kIdSeta, Id::kIdJa, arg[2], arg[1], arg[3]); break;
    case OP_greqd: double_order(c, p, Id::kIdSetae, Id::kIdJae, arg[1], arg[2], arg[3]); break;
    case OP_lseqd: double_order(c, p, Id::kIdSetae, Id::kIdJae, arg[2], arg[1], arg[3]); break;
    case OP_jmp:
        budget_tick(c, p);
        c.as.jmp(c.target[static_cast<size_t>(code_s8(p + 1))]);
        break;
    case OP_jmpi: emit_jmpi(c, p); return true;
    case OP_stpushb: stack_push_byte(c, p, arg[1]); break;
    case OP_stpopb: stack_pop_byte(c, p, arg[1]); break;
    case OP_stpushi: stack_push_int(c, p, arg[1]); break;
    case OP_stpopi: stack_pop_int(c, p, arg[1]); break;
    case OP_stpushd: stack_push_double(c, p, arg[1]); break;
    case OP_stpopd: stack_pop_double(c, p, arg[1]); break;
    case OP_loada: load_field(c, p, arg[17], false); break;
    case OP_loadd: load_field(c, p, arg[17], true); break;
    case OP_intr0:
        interrupt(c, p, reinterpret_cast<const void *>(&intr0), arg[1], arg[2], arg[3], arg[4], true);
        return true;
    case OP_intr1:
        interrupt(c, p, reinterpret_cast<const void *>(&intr1), arg[1], arg[2], 0, 0, false);
        return true;
    case OP_inclsijmpi:
    case OP_decgrijmpi:
        c.as.emit(op == OP_inclsijmpi ? Id::kIdAdd : Id::kIdSub, int_operand(c, arg[1]), 1);
        budget_tick(c, p);
        compare_ints(c, arg[1], arg[2]);
        c.as.emit(op == OP_inclsijmpi ? Id::kIdJl : Id::kIdJg, c.target[static_cast<size_t>(code_s8(p + 3))]);
        return true;
    case OP_movi: move_int(c, arg[1], arg[2]); break;
    case OP_movd: move_double(c, arg[1], arg[2]); break;
    case OP_loadl: set_constant(c, arg[9], code_s8(p + 1)); break;
    case OP_jmpa:
        load_int(c, rax, arg[1]);
        native_target(c, p);
        budget_tick(c, p);
        c.as.jmp(rcx);
        return true;
    case OP_jsr:
        enter_subroutine(c, p);
        call_subroutine(c, p, c.target[static_cast<size_t>(code_s8(p + 1))]);
        return true;
    case OP_jsra:
        load_int(c, rax, arg[1]);
        c.as.cmp(depth_reg, 0);
        c.as.jge(fault_at(c, p, fault_jumpstack_full));
        native_target(c, p);
        c.as.inc(depth_reg);
        call_subroutine(c, p, rcx);
        return true;
    case OP_rts:
        c.as.cmp(depth_reg, -depth_bias);
        c.as.jle(fault_at(c, p, fault_jumpstack_empty));
        budget_tick(c, p);
        c.as.dec(depth_reg);
        c.as.ret();
        return true;
    case OP_load: set_constant(c, arg[17], static_cast<S8>(field_address(p))); break;
    case OP_noti: {
        S8 jmpi = fusable_jmpi(c, p, arg[2]);
        set_condition(c, Id::kIdSete, arg[2], arg[1] == arg[2], [&] { test_int(c, arg[1]); });
        if (jmpi != 0) fused_branch(c, jmpi, Id::kIdJe);
        break;
    }
    default: return false;
    }
    if (op != OP_jmp && c.fused_jmpi == 0) budget_tick(c, p);
    return true;
}

} // namespace jit
