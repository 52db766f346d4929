#include "vm/jit/proven_loops.h"

#include "format/code.h"
#include "format/opcodes.h"
#include "vm/config.h"
#include "vm/state.h"

#include <algorithm>

namespace jit {

namespace {

using x86::rax;
using x86::rcx;
using x86::rdx;

// The counts of turns and the steps of a proven loop are below 2^31, and so
// is data memory: the last address, first address + step * (turns - 1),
// stays below 2^63 and needs no overflow check.
constexpr int32_t proven_bound = INT32_MAX;

// The integer register the instruction at q writes, or -1.
int int_written(S8 q)
{
    U1 op = code[q];
    U1 a = instruction_fact.written[op];
    if (a == 0 || opcode[op].type[a - 1] != ARG_IREG) return -1;
    return operand_byte(code, q, a);
}

// The instructions of a loop and how their registers move.
struct loop_body {
    S8 at[proven_loop_instructions];
    int count;

    // The number of instructions that write r, and the index of the last of them.
    int writes(U1 r, int &last) const
    {
        int n = 0;
        for (int k = 0; k < count; k++) {
            if (int_written(at[k]) == r) {
                n++;
                last = k;
            }
        }
        return n;
    }
};

// The data access of the instruction at q: its address registers and width; false for none.
bool data_access(S8 q, U1 &base, U1 &offset, U1 &width)
{
    U1 op = code[q];
    if (op >= OP_pushb && op <= OP_pushd) {
        base = operand_byte(code, q, 1);
        offset = operand_byte(code, q, 2);
        width = op == OP_pushb ? 1 : op == OP_pushw ? 2 : op == OP_pushdw ? 4 : 8;
        return true;
    }
    if (op >= OP_pullb && op <= OP_pulld) {
        base = operand_byte(code, q, 2);
        offset = operand_byte(code, q, 3);
        width = op == OP_pullb ? 1 : op == OP_pullw ? 2 : op == OP_pulldw ? 4 : 8;
        return true;
    }
    return false;
}

// How address register r of the access at index k moves: none when the loop
// leaves it alone, counter when it is the loop's counter, stepped (with its
// step) when one addi r + s (or s + r) into r after the access is its only
// write and the loop leaves s alone; false when it moves otherwise.
bool register_move(const loop_body &body, U1 counter, int k, U1 r, address_move &move, U1 &step)
{
    int last = -1;
    int writes = body.writes(r, last);
    if (r == counter) {
        move = address_move::counter;
        return writes == 0;
    }
    if (writes == 0) {
        move = address_move::none;
        return true;
    }
    S8 q = body.at[last];
    if (writes != 1 || last <= k || code[q] != OP_addi) return false;
    U1 x = operand_byte(code, q, 1), y = operand_byte(code, q, 2);
    step = x == r ? y : x;
    int unused;
    if ((x != r && y != r) || step == r || step == counter || body.writes(step, unused) != 0) return false;
    move = address_move::stepped;
    return true;
}

// The index of the last instruction before index k that writes r, or -1.
int last_write_before(const loop_body &body, int k, U1 r)
{
    for (int j = k - 1; j >= 0; j--)
        if (int_written(body.at[j]) == r) return j;
    return -1;
}

// True, with the mask (and shift count) in a, when register r of the access
// at index k holds a value bitwise and a mask, maybe shifted left by a
// count, on every way to the access: a bandi into r (or into the register
// that a smuli into r shifts) before it, mask and count left alone by the
// loop, and no jump of the loop landing between the bandi and the access.
bool masked_register(const loop_body &body, U1 counter, int k, U1 r, proven_access &a)
{
    int unused;
    auto invariant = [&](U1 v) { return v != counter && body.writes(v, unused) == 0; };
    int j = last_write_before(body, k, r);
    if (j < 0) return false;
    a.shifted = code[body.at[j]] == OP_smuli;
    if (a.shifted) {
        S8 shift = body.at[j];
        a.count = operand_byte(code, shift, 2);
        U1 shifted = operand_byte(code, shift, 1);
        if (!invariant(a.count) || shifted == a.count) return false;
        j = last_write_before(body, j, shifted);
        if (j < 0 || int_written(body.at[j]) != shifted) return false;
    }
    S8 mask_at = body.at[j];
    if (code[mask_at] != OP_bandi) return false;
    U1 x = operand_byte(code, mask_at, 1), y = operand_byte(code, mask_at, 2);
    a.step = invariant(y) ? y : x;
    if (!invariant(a.step)) return false;
    for (int q = 0; q < body.count; q++) {
        U1 op = code[body.at[q]];
        if (op != OP_jmp && op != OP_jmpi) continue;
        S8 target = label_target(code, body.at[q]);
        if (target > mask_at && target <= body.at[k]) return false;
    }
    return true;
}

// Appends to body the instructions of the subroutine at target up to its
// rts; false unless they run straight to it (no jumps, calls or services)
// within the bound of a loop's instructions.
bool take_in_straight_subroutine(S8 target, loop_body &body)
{
    for (S8 q = target;; q += instruction_length[code[q]]) {
        if (q >= code_size || body.count == proven_loop_instructions) return false;
        U1 op = code[q];
        if (op == OP_rts) return true;
        U1 effect = instruction_fact.effect[op];
        if (instruction_length[op] == 0 || effect == EFFECT_JUMP || effect == EFFECT_CALL || effect == EFFECT_RETURN ||
            effect == EFFECT_SERVICE)
            return false;
        body.at[body.count++] = q;
    }
}

} // namespace

bool find_proven_loop(S8 head, proven_loop &loop, U8 &steps)
{
    if constexpr (bounds_build) return false;  // the variables' bounds are checked at every access
    if (data_mem_size > proven_bound) return false;
    loop_body body{{}, 0};
    steps += proven_loop_instructions;  // the bound of the look for the inclsijmpi
    S8 q = head;
    bool calls = false, jumps = false;
    for (;; q += instruction_length[code[q]]) {
        if (q >= code_size || body.count == proven_loop_instructions) return false;
        U1 op = code[q];
        if (op == OP_inclsijmpi && label_target(code, q) == head) break;
        U1 effect = instruction_fact.effect[op];
        if (instruction_length[op] == 0 || effect == EFFECT_RETURN || effect == EFFECT_SERVICE) return false;
        if (effect == EFFECT_CALL && op != OP_jsr) return false;
        if (effect == EFFECT_JUMP && op != OP_jmpi && op != OP_jmp) return false;
        body.at[body.count++] = q;
        // A subroutine that runs straight to its rts counts with the loop's
        // instructions, in the order they run.
        if (op == OP_jsr) {
            calls = true;
            if (!take_in_straight_subroutine(label_target(code, q), body)) return false;
        }
        jumps = jumps || effect == EFFECT_JUMP;
    }
    // Without jumps beside a call, the loop's positions need not follow the order in which they run.
    if (calls && jumps) return false;
    loop.head = head;
    loop.close = q;
    loop.access_count = 0;
    loop.proven_count = 0;
    loop.shift_count = 0;
    loop.calls = calls;
    U1 counter = operand_byte(code, q, 1), limit = operand_byte(code, q, 2);
    int unused;
    if (counter == limit || body.writes(counter, unused) != 0 || body.writes(limit, unused) != 0) return false;
    for (int k = 0; k < body.count; k++) {
        steps += proven_loop_instructions;
        S8 at = body.at[k];
        if (at < head || at > q) continue;  // in a subroutine: its checks stay
        if (code[at] == OP_jsr) {
            loop.position[loop.proven_count++] = at;
            continue;
        }
        if (code[at] == OP_jmpi || code[at] == OP_jmp) {
            // A jump may leave the loop or go ahead in it, not back.
            S8 target = label_target(code, at);
            if (target >= head && target <= at) return false;
            continue;
        }
        if (code[at] == OP_smuli || code[at] == OP_sdivi) {
            // A count that the loop leaves alone is checked once to lie in 0 to 63.
            U1 count = operand_byte(code, at, 2);
            if (count == counter || body.writes(count, unused) != 0) continue;
            if (std::find(loop.shift, loop.shift + loop.shift_count, count) == loop.shift + loop.shift_count)
                loop.shift[loop.shift_count++] = count;
            loop.position[loop.proven_count++] = at;
            continue;
        }
        proven_access &a = loop.access[loop.access_count];
        if (!data_access(at, a.base, a.offset, a.width)) continue;
        address_move base_move, offset_move;
        U1 base_step = 0, offset_step = 0;
        bool base_moves = register_move(body, counter, k, a.base, base_move, base_step);
        bool offset_moves = register_move(body, counter, k, a.offset, offset_move, offset_step);
        if (base_moves && offset_moves && (base_move == address_move::none || offset_move == address_move::none)) {
            a.move = base_move != address_move::none ? base_move : offset_move;
            a.step = base_move != address_move::none ? base_step : offset_step;
        } else if (base_moves && base_move == address_move::none && masked_register(body, counter, k, a.offset, a)) {
            a.move = address_move::masked;
        } else if (offset_moves && offset_move == address_move::none && masked_register(body, counter, k, a.base, a)) {
            a.move = address_move::masked;
            std::swap(a.base, a.offset);  // the masked register second
        } else {
            continue;
        }
        loop.access_count++;
        loop.position[loop.proven_count++] = at;
    }
    loop.fill = body.count == 1 && code[head] == OP_pullb && loop.access_count == 1 &&
                loop.access[0].move == address_move::counter && operand_byte(code, head, 1) != counter;
    return loop.proven_count > 0;
}

void emit_loop_check(compilation &c, const proven_loop &loop, to_checked_loop &checked)
{
    // Masked: the register left alone, plus the mask (below 2^31) shifted by
    // the count, stays below the limit. A value and that mask shifted (bits
    // shifted out dropped alike) is at most the mask shifted, and the sum
    // carries out of 64 bits for no count.
    for (int k = 0; k < loop.access_count; k++) {
        const proven_access &a = loop.access[k];
        if (a.move != address_move::masked) continue;
        auto limit_of_width = static_cast<int32_t>(access_limit(data_mem_size, a.width));
        load_int(c, rdx, a.step);
        c.as.cmp(rdx, proven_bound);
        checked.add(branch_forward(c, x86::CondCode::kA));
        if (a.shifted) {
            load_int(c, rcx, a.count);
            c.as.shl(rdx, x86::cl);  // the count is checked to lie in 0 to 63 with the loop's shifts
        }
        load_int(c, rax, a.base);
        c.as.cmp(rax, limit_of_width);
        checked.add(branch_forward(c, x86::CondCode::kAE));
        c.as.add(rax, rdx);
        c.as.cmp(rax, limit_of_width);
        checked.add(branch_forward(c, x86::CondCode::kAE));
    }
    if (loop.calls) {
        // Calls return: the room on the return stack is the same at each call of each turn.
        c.as.cmp(x86::rsp, record_field(offsetof(cpu_state, native_return_full)));
        checked.add(branch_forward(c, x86::CondCode::kBE));
    }
    U1 counter = operand_byte(code, loop.close, 1), limit = operand_byte(code, loop.close, 2);
    // After (limit - counter) mod 2^64 turns the counter equals the limit and
    // the loop ends, if not before: rcx = that count - 1.
    load_int(c, rcx, limit);
    c.as.emit(Id::kIdSub, rcx, int_operand(c, counter));
    c.as.sub(rcx, 1);
    c.as.cmp(rcx, proven_bound);
    checked.add(branch_forward(c, x86::CondCode::kA));
    for (int k = 0; k < loop.shift_count; k++) {
        load_int(c, rdx, loop.shift[k]);
        c.as.cmp(rdx, 63);
        checked.add(branch_forward(c, x86::CondCode::kA));
    }
    for (int k = 0; k < loop.access_count; k++) {
        const proven_access &a = loop.access[k];
        if (a.move == address_move::masked) continue;
        auto limit_of_width = static_cast<int32_t>(access_limit(data_mem_size, a.width));
        load_address(c, a.base, a.offset);
        c.as.cmp(rax, limit_of_width);
        checked.add(branch_forward(c, x86::CondCode::kAE));
        if (a.move == address_move::none) continue;
        if (a.move == address_move::counter) {
            c.as.add(rax, rcx);
        } else {
            load_int(c, rdx, a.step);
            c.as.cmp(rdx, proven_bound);
            checked.add(branch_forward(c, x86::CondCode::kA));
            c.as.imul(rdx, rcx);
            c.as.add(rax, rdx);
        }
        c.as.cmp(rax, limit_of_width);
        checked.add(branch_forward(c, x86::CondCode::kAE));
    }
}

namespace {

bool is_proven(const proven_loop &loop, S8 q)
{
    return std::find(loop.position, loop.position + loop.proven_count, q) != loop.position + loop.proven_count;
}

// The instruction at q as the copy emits it leaves rcx and rdx alone; notes the register it writes.
bool leaves_scratch_alone(const compilation &c, const proven_loop &loop, S8 q, bool *written)
{
    U1 op = code[q];
    int k = instruction_fact.written[op];
    if (k != 0) written[operand_byte(code, q, k)] = true;
    switch (op) {
    case OP_addi:
    case OP_subi:
    case OP_muli:
    case OP_bandi:
    case OP_bori:
    case OP_bxori:
    case OP_movi:
        return true;
    case OP_inclsijmpi:
        return int_mapped(c, operand_byte(code, q, 1)) || int_mapped(c, operand_byte(code, q, 2));
    case OP_pushb:
    case OP_pushw:
    case OP_pushdw:
    case OP_pushqw:
        return is_proven(loop, q) && int_mapped(c, operand_byte(code, q, 3));
    case OP_pullb:
    case OP_pullw:
    case OP_pulldw:
    case OP_pullqw: {
        U1 x = operand_byte(code, q, 1);
        return is_proven(loop, q) && (int_mapped(c, x) || c.map.int_zero[x]);
    }
    default:
        return false;
    }
}

} // namespace

void emit_loop_pointers(compilation &c, const proven_loop &loop, U8 &steps)
{
    c.pointer_count = 0;
    if (loop.fill) return;
    bool written[256] = {};
    for (S8 q = loop.head; q <= loop.close; q += instruction_length[code[q]]) {
        steps++;
        if (!leaves_scratch_alone(c, loop, q, written)) return;
    }
    const x86::Gp pointer[2] = {rcx, rdx};
    for (int k = 0; k < loop.access_count && c.pointer_count < 2; k++) {
        const proven_access &a = loop.access[k];
        if (a.move == address_move::masked || c.map.int_zero[a.base] || c.map.int_zero[a.offset]) continue;
        U1 still = written[a.base] ? a.offset : a.base;
        U1 other = still == a.base ? a.offset : a.base;
        if (written[still] || !int_mapped(c, other)) continue;
        if (std::find(c.pointer_of, c.pointer_of + c.pointer_count, still) != c.pointer_of + c.pointer_count) continue;
        x86::Gp p = pointer[c.pointer_count];
        if (int_mapped(c, still)) {
            c.as.lea(p, x86::ptr(data_reg, int_host(c, still)));
        } else {
            load_int(c, p, still);
            c.as.add(p, data_reg);
        }
        c.pointer_of[c.pointer_count++] = still;
    }
}

void emit_fill(compilation &c, const proven_loop &loop)
{
    U1 counter = operand_byte(code, loop.close, 1), limit = operand_byte(code, loop.close, 2);
    U1 value = operand_byte(code, loop.head, 1);
    const proven_access &a = loop.access[0];
    load_int(c, rcx, limit);
    c.as.emit(Id::kIdSub, rcx, int_operand(c, counter));
    load_int(c, rdx, counter);
    c.as.emit(Id::kIdCmp, rdx, int_operand(c, limit));
    forward_branch not_below = branch_forward(c, x86::CondCode::kGE);
    forward_branch short_of{};
    bool budget = budget_take(c, rcx, 2, short_of);  // two instructions a turn
    load_address(c, a.base, a.offset);
    load_int(c, rdx, value);
    c.as.push(x86::rdi);
    c.as.lea(x86::rdi, x86::ptr(data_reg, rax));
    c.as.mov(x86::eax, x86::edx);
    c.as.rep().stosb();
    c.as.pop(x86::rdi);
    if (int_mapped(c, counter)) {
        load_int(c, int_host(c, counter), limit);
    } else {
        load_int(c, rax, limit);
        store_int(c, counter, rax);
    }
    jump_to(c, loop.close + instruction_length[OP_inclsijmpi]);
    bind_here(c, not_below);
    if (budget) bind_here(c, short_of);
}

} // namespace jit
