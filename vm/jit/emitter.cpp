#include "vm/jit/emitter.h"

#include "format/code.h"
#include "format/opcodes.h"
#include "vm/fuzz_budget.h"
#include "vm/state.h"

#include <cstring>

namespace jit {

namespace {

constexpr x86::Gp int_slots[host_int_slots] = {x86::rbx, x86::rbp, x86::rsi, x86::rdi, x86::r8, x86::r9, x86::r10, x86::r11, x86::r12};

// The slots whose host registers a call into C++ may change: all but rbx, rbp and r12.
constexpr slot_set caller_saved_slots = all_slots & ~(slot_set{1} << 0 | slot_set{1} << 1 | slot_set{1} << 8);
static_assert(int_slots[0].id() == x86::rbx.id() && int_slots[1].id() == x86::rbp.id() && int_slots[8].id() == x86::r12.id());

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
    if (c.map.double_zero[r]) {
        c.as.xorps(dst, dst);  // +0.0, as the record holds
    } else if (!double_mapped(c, r)) {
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

void load_address(compilation &c, U1 x, U1 y)
{
    if (int_mapped(c, x) && int_mapped(c, y)) {
        c.as.lea(x86::rax, x86::ptr(int_host(c, x), int_host(c, y)));
    } else {
        load_int(c, x86::rax, x);
        c.as.emit(Id::kIdAdd, x86::rax, int_operand(c, y));
    }
}


namespace {

x86::Xmm double_slot_register(S2 s)
{
    return x86::xmm(static_cast<uint32_t>(2 + s));
}

// Stores (or loads) the slots of s, whatever the state.
void store_slots(compilation &c, slot_set s)
{
    for (S2 k = 0; k < c.map.int_used; k++)
        if (s & slot_set{1} << k) c.as.mov(int_memory(c.int_of_slot[k]), int_slots[k]);
    for (S2 k = 0; k < c.map.double_used; k++)
        if (s & slot_set{1} << (host_int_slots + k)) c.as.movsd(double_memory(c.double_of_slot[k]), double_slot_register(k));
}

void load_slots(compilation &c, slot_set s)
{
    for (S2 k = 0; k < c.map.int_used; k++)
        if (s & slot_set{1} << k) c.as.mov(int_slots[k], int_memory(c.int_of_slot[k]));
    for (S2 k = 0; k < c.map.double_used; k++)
        if (s & slot_set{1} << (host_int_slots + k)) c.as.movsd(double_slot_register(k), double_memory(c.double_of_slot[k]));
}

} // namespace

void spill_registers(compilation &c)
{
    store_slots(c, c.used);
}

void reload_registers(compilation &c)
{
    load_slots(c, c.used);
}

void spill_slots(compilation &c, slot_set s)
{
    s &= c.used & ~c.record_current;
    store_slots(c, s);
    c.record_current |= s;
}

void reload_slots(compilation &c, slot_set s)
{
    s &= c.host_stale;
    load_slots(c, s);
    c.host_stale &= ~s;
}

void save_for_call(compilation &c, slot_set needed)
{
    spill_slots(c, needed | caller_saved_slots);
}

void restore_after_call(compilation &c, S8 position, slot_set written)
{
    c.host_stale |= (caller_saved_slots | written) & c.used;
    c.record_current |= written;
    slot_set needed = c.live_after[instruction_number(c.index, position)] | read_slots(c.map, code, position);
    reload_slots(c, needed);
}

void meet_ways_without_call(compilation &c, slot_set stale_elsewhere, slot_set current_elsewhere)
{
    reload_slots(c, ~current_elsewhere);
    c.host_stale |= stale_elsewhere;
    c.record_current = current_elsewhere;
}

void enter_instruction(compilation &c, S8 position)
{
    c.written_now = written_slots(c.map, code, position);
}

void leave_instruction(compilation &c, S8 position)
{
    c.record_current &= ~c.written_now;
    c.host_stale &= ~c.written_now;
    // A subroutine ran and returned with every host register current; what
    // it left in the record is not known here.
    if (instruction_fact.effect[code[position]] == EFFECT_CALL) c.host_stale = c.record_current = 0;
}

void code_place_here(compilation &c, S8 position)
{
    if (c.places != nullptr) c.places->push_back({static_cast<uint32_t>(c.as.offset()), static_cast<uint32_t>(position)});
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

namespace {

// The machine's encodings of the jumps: jmp and call with a 32-bit
// displacement, jcc with a 32-bit and with an 8-bit one, jmp with an 8-bit one.
constexpr uint8_t jmp_rel32 = 0xE9, call_rel32 = 0xE8, jcc_prefix = 0x0F, jcc_rel32 = 0x80, jcc_rel8 = 0x70,
                  jmp_rel8 = 0xEB;

enum class jump_kind { jump, branch, call };

constexpr const char *condition_name[16] = {"o", "no", "b", "ae", "e", "ne", "be", "a",
                                            "s", "ns", "p", "np", "l", "ge", "le", "g"};

// Emits the encoded jump; with a dump, as one line naming where it goes
// (the library would log the bytes as data).
void embed_jump(compilation &c, const uint8_t *bytes, size_t length, jump_kind kind, x86::CondCode cond, const char *to,
                S8 position = -1)
{
    asmjit::Logger *logger = c.as.logger();
    if (logger == nullptr) {
        c.as.embed(bytes, length);
        return;
    }
    c.as.resetLogger();
    c.as.embed(bytes, length);
    c.as.setLogger(logger);
    const char *mnemonic = kind == jump_kind::call ? "call" : kind == jump_kind::jump ? "jmp" : "j";
    const char *condition = kind == jump_kind::branch ? condition_name[static_cast<uint8_t>(cond)] : "";
    if (position >= 0) {
        logger->logf("%s%s %s %lld\n", mnemonic, condition, to, static_cast<long long>(position));
    } else {
        logger->logf("%s%s %s\n", mnemonic, condition, to);
    }
}

// Emits the jump with a zero 32-bit displacement; the displacement's offset.
uint32_t emit_rel32(compilation &c, jump_kind kind, x86::CondCode cond, const char *to, S8 position = -1)
{
    uint8_t bytes[6] = {};
    size_t length = 5;
    if (kind == jump_kind::branch) {
        bytes[0] = jcc_prefix;
        bytes[1] = static_cast<uint8_t>(jcc_rel32 | static_cast<uint8_t>(cond));
        length = 6;
    } else {
        bytes[0] = kind == jump_kind::call ? call_rel32 : jmp_rel32;
    }
    embed_jump(c, bytes, length, kind, cond, to, position);
    return static_cast<uint32_t>(c.as.offset() - 4);
}

// The displacement at branch points to target (offsets in the code).
void patch_rel32(compilation &c, size_t branch, size_t target)
{
    auto displacement = static_cast<int32_t>(static_cast<int64_t>(target) - static_cast<int64_t>(branch + 4));
    std::memcpy(c.as.bufferData() + branch, &displacement, 4);
}

// A jump, branch or call to code already emitted at offset at: a jump or
// branch in its short form where that reaches. The dump names the target
// with short_to or to.
void jump_back(compilation &c, jump_kind kind, x86::CondCode cond, uint32_t at, const char *short_to, const char *to,
               S8 target_position)
{
    int64_t short_displacement = static_cast<int64_t>(at) - static_cast<int64_t>(c.as.offset() + 2);
    if (kind != jump_kind::call && short_displacement >= INT8_MIN && short_displacement <= INT8_MAX) {
        uint8_t bytes[2] = {kind == jump_kind::jump ? jmp_rel8 : static_cast<uint8_t>(jcc_rel8 | static_cast<uint8_t>(cond)),
                            static_cast<uint8_t>(static_cast<int8_t>(short_displacement))};
        embed_jump(c, bytes, 2, kind, cond, short_to, target_position);
        return;
    }
    patch_rel32(c, emit_rel32(c, kind, cond, to, target_position), at);
}

// A jump or branch of a subroutine taken in: to its code in line, or waiting for it.
void emit_inline_jump(compilation &c, jump_kind kind, x86::CondCode cond, S8 target_position)
{
    inline_region &r = *c.inlining;
    uint32_t at = not_emitted;
    for (const inline_region::place &p : r.emitted)
        if (p.position == target_position) at = p.offset;
    if (at != not_emitted) {
        jump_back(c, kind, cond, at, "short to the inline position", "inline position", target_position);
        return;
    }
    uint32_t branch = emit_rel32(c, kind, cond, "inline position", target_position);
    r.waiting.push_back({branch, target_position, c.stack.push_room, c.stack.pop_room});
}

// Where the instruction at position starts in the copy, or not_emitted.
uint32_t copy_offset(const loop_copy &copy, S8 position)
{
    for (int k = 0; k < copy.count; k++)
        if (copy.position[k] == position) return copy.offset[k];
    return not_emitted;
}

// A jump, branch or call to the instruction number target: straight to it
// when it is emitted (a jump or branch in its short form where that
// reaches), else recorded for resolve_forward_jumps. In the copy of a
// loop checked before it runs, a jump to the loop's own instructions goes
// to theirs in the copy.
void emit_jump(compilation &c, jump_kind kind, x86::CondCode cond, S8 target_position)
{
    if (c.inlining != nullptr && kind != jump_kind::call) {
        emit_inline_jump(c, kind, cond, target_position);
        return;
    }
    uint32_t target = instruction_number(c.index, target_position);
    loop_copy *copy = c.copy;
    bool in_copy = copy != nullptr && target_position >= copy->head && target_position <= copy->close;
    uint32_t at = in_copy ? copy_offset(*copy, target_position) : c.entry_offset[target];
    if (at != not_emitted) {
        jump_back(c, kind, cond, at, "short to position", "position", target_position);
        return;
    }
    uint32_t branch = emit_rel32(c, kind, cond, "position", target_position);
    if (in_copy) {
        copy->pending_branch[copy->pending_count] = branch;
        copy->pending_target[copy->pending_count++] = target_position;
    } else {
        c.forward_jumps.push_back({branch, target});
    }
}

fault_stub &new_stub(compilation &c, uint32_t branch, S8 position, cpu_fault fault)
{
    c.stubs.push_back({branch, static_cast<uint32_t>(position), 0, 0, fault, false, false, 0, c.host_stale});
    return c.stubs.back();
}

} // namespace

fault_stub &fault_branch(compilation &c, x86::CondCode cond, S8 position, cpu_fault fault)
{
    return new_stub(c, emit_rel32(c, jump_kind::branch, cond, "fault stub"), position, fault);
}

fault_stub &fault_jump(compilation &c, S8 position, cpu_fault fault)
{
    return new_stub(c, emit_rel32(c, jump_kind::jump, x86::CondCode::kO, "fault stub"), position, fault);
}

void jump_to(compilation &c, S8 target)
{
    emit_jump(c, jump_kind::jump, x86::CondCode::kO, target);
}

void branch_to(compilation &c, x86::CondCode cond, S8 target)
{
    emit_jump(c, jump_kind::branch, cond, target);
}

void call_to(compilation &c, S8 target)
{
    emit_jump(c, jump_kind::call, x86::CondCode::kO, target);
}

forward_branch branch_forward(compilation &c, x86::CondCode cond)
{
    return {emit_rel32(c, jump_kind::branch, cond, "forward")};
}

forward_branch jump_forward(compilation &c)
{
    return {emit_rel32(c, jump_kind::jump, x86::CondCode::kO, "forward")};
}

void copy_instruction_here(compilation &c, S8 position)
{
    loop_copy &copy = *c.copy;
    auto here = static_cast<uint32_t>(c.as.offset());
    copy.position[copy.count] = position;
    copy.offset[copy.count++] = here;
    for (int k = 0; k < copy.pending_count; k++)
        if (copy.pending_target[k] == position) patch_rel32(c, copy.pending_branch[k], here);
}

void bind_here(compilation &c, forward_branch b)
{
    patch_rel32(c, b.branch, c.as.offset());
}

void bind_inline(compilation &c, S8 position)
{
    inline_region &r = *c.inlining;
    auto here = static_cast<uint32_t>(c.as.offset());
    r.emitted.push_back({position, here});
    std::erase_if(r.waiting, [&](const inline_region::jump &j) {
        if (j.target != position) return false;
        patch_rel32(c, j.branch, here);
        return true;
    });
}

void resolve_forward_jumps(compilation &c)
{
    for (const forward_jump &j : c.forward_jumps) patch_rel32(c, j.branch, c.entry_offset[j.target]);
}

void emit_fault_stubs(compilation &c)
{
    for (const fault_stub &stub : c.stubs) {
        patch_rel32(c, stub.branch, c.as.offset());
        if (!stub.has_value && stub.value_in != 0) c.as.mov(x86::rax, x86::gpq(stub.value_in));
        load_slots(c, stub.reload);
        if (stub.stack_adjust != 0) c.as.add(stack_reg, stub.stack_adjust);
        if (stub.has_return) {
            c.as.lea(x86::rcx, x86::ptr(c.image_start, static_cast<int32_t>(stub.return_offset)));
            c.as.push(x86::rcx);
        }
        c.as.mov(x86::edx, imm(stub.position));
        if (stub.has_value) c.as.mov(x86::rax, imm(stub.value));
        c.as.jmp(c.fault_handler[stub.fault]);
    }
    c.stubs.clear();
}

#ifdef W5_FUZZ_BUDGET
fault_stub *budget_tick(compilation &c, S8 position)
{
    c.as.mov(x86::rax, imm(&fuzz_budget));
    c.as.sub(x86::qword_ptr(x86::rax), 1);
    // The tick follows the instruction's writes.
    fault_stub &stub = fault_branch(c, x86::CondCode::kS, position, fault_budget_spent);
    stub.reload &= ~c.written_now;
    return &stub;
}

bool budget_take(compilation &c, const x86::Gp &turns, int32_t per_turn, forward_branch &short_of)
{
    c.as.imul(x86::rdx, turns, per_turn);
    c.as.mov(x86::rax, imm(&fuzz_budget));
    c.as.cmp(x86::qword_ptr(x86::rax), x86::rdx);
    short_of = branch_forward(c, x86::CondCode::kL);
    c.as.sub(x86::qword_ptr(x86::rax), x86::rdx);
    return true;
}
#else
fault_stub *budget_tick(compilation &, S8)
{
    return nullptr;
}

bool budget_take(compilation &, const x86::Gp &, int32_t, forward_branch &)
{
    return false;
}
#endif

} // namespace jit
