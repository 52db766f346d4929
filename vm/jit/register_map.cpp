#include "vm/jit/register_map.h"

#include "format/opcodes.h"
#include "vm/cpu.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Index of the register operand an instruction writes, or -1.
int written_operand(U1 op)
{
    if (op <= OP_pushd || (op >= OP_addi && op <= OP_lseqd)) return 2;
    switch (op) {
    case OP_stpopb:
    case OP_stpopi:
    case OP_stpopd:
    case OP_inclsijmpi:
    case OP_decgrijmpi: return 0;
    case OP_movi:
    case OP_movd:
    case OP_noti:
    case OP_loadl: return 1;
    case OP_loada:
    case OP_loadd:
    case OP_load: return 2;
    default: return -1;
    }
}

S8 label_at(const U1 *code, S8 position)
{
    S8 v;
    std::memcpy(&v, code + position, 8);
    return v;
}

// Loop depth at every position: +1 over [target, position] of each backward
// jump; a backward jsr (a recursion) counts up to the first rts after it. One
// pass: backward jsrs wait in a list that the next rts closes. Each step of
// the passes counts one unit of work.
std::vector<int> loop_depths(const U1 *code, S8 size, U8 &work)
{
    std::vector<int> change(static_cast<size_t>(size) + 1, 0);
    std::vector<S8> open_calls;  // targets of backward jsrs not yet closed by an rts
    for (S8 i = 16; i < size; i += instruction_length[code[i]]) {
        work++;
        if (code[i] == OP_rts) {
            change[static_cast<size_t>(i) + 1] -= static_cast<int>(open_calls.size());
            work += open_calls.size();
            open_calls.clear();
        }
        S8 field = label_field(code[i]);
        if (field == 0) continue;
        S8 target = label_at(code, i + field);
        if (target < 16 || target > i) continue;
        change[static_cast<size_t>(target)]++;
        if (code[i] == OP_jsr) {
            open_calls.push_back(target);
        } else {
            change[static_cast<size_t>(i) + 1]--;
        }
    }
    // Calls with no rts after them count to the end.
    change[static_cast<size_t>(size)] -= static_cast<int>(open_calls.size());
    std::vector<int> depth(static_cast<size_t>(size), 0);
    int running = 0;
    for (S8 i = 0; i < size; i++) {
        running += change[static_cast<size_t>(i)];
        depth[static_cast<size_t>(i)] = running;
    }
    work += static_cast<U8>(size);
    return depth;
}

// Gives slots to the registers of nonzero weight, heaviest first (equal
// weights: the lower number first).
S2 assign_slots(const double (&weight)[256], S2 slots, S2 (&slot)[256])
{
    int candidates[256];
    int count = 0;
    for (int r = 0; r < 256; r++) {
        slot[r] = in_memory;
        if (weight[r] > 0) candidates[count++] = r;
    }
    bool taken[256] = {};
    S2 used = 0;
    while (used < slots) {
        int best = -1;
        for (int k = 0; k < count; k++)
            if (!taken[k] && (best < 0 || weight[candidates[k]] > weight[candidates[best]])) best = k;
        if (best < 0) break;
        taken[best] = true;
        slot[candidates[best]] = used++;
    }
    return used;
}

} // namespace

register_map choose_registers(const U1 *code, S8 size)
{
    register_map map;
    map.work = 0;
    std::vector<int> depth = loop_depths(code, size, map.work);
    double int_weight[256] = {}, double_weight[256] = {};
    bool written_int[256] = {};
    for (S8 i = 16; i < size; i += instruction_length[code[i]]) {
        map.work++;
        U1 op = code[i];
        if (op == OP_intr0 || op == OP_intr1) {
            int service_writes = op == OP_intr0 ? intr0_written_registers(code[i + 1]) : intr1_written_registers(code[i + 1]);
            for (int k = 0; k < service_writes; k++) written_int[code[i + 2 + k]] = true;
        }
        double scale = 1;
        for (int d = 0; d < std::min(depth[static_cast<size_t>(i)], 6); d++) scale *= 16;
        int written = written_operand(op);
        S8 at = i + 1;
        for (int k = 0; k < opcode[op].args; k++) {
            U1 kind = opcode[op].type[k];
            double use = k == written ? 2 * scale : scale;
            if (kind == ARG_IREG) {
                int_weight[code[at]] += use;
                if (k == written) written_int[code[at]] = true;
            }
            if (kind == ARG_DREG) double_weight[code[at]] += use;
            at += arg_width(kind);
        }
    }
    for (int r = 0; r < 256; r++) {
        map.int_zero[r] = !written_int[r];
        if (map.int_zero[r]) int_weight[r] = 0;
    }
    map.int_used = assign_slots(int_weight, host_int_slots, map.int_slot);
    map.double_used = assign_slots(double_weight, host_double_slots, map.double_slot);
    return map;
}
