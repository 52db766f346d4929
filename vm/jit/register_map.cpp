#include "vm/jit/register_map.h"

#include "format/code.h"
#include "format/opcodes.h"
#include "format/services.h"
#include "vm/jit/code_index.h"

#include <algorithm>
#include <vector>

namespace {

// Loop depth of every instruction (by number): +1 from the target to the
// instruction of each backward jump; a backward jsr (a recursion) counts up
// to the first rts after it. One pass: backward jsrs wait in a list that the
// next rts closes. Each step counts one unit of work.
std::vector<int> loop_depths(const U1 *code, S8 size, const code_index &index, U8 &work)
{
    std::vector<int> depth(static_cast<size_t>(index.count) + 1, 0);  // the changes first, then their sums
    size_t open_calls = 0;  // backward jsrs not yet closed by an rts
    size_t k = 0;
    for (S8 i : code_walk(code, size)) {
        work++;
        if (instruction_fact.effect[code[i]] == EFFECT_RETURN) {
            depth[k + 1] -= static_cast<int>(open_calls);
            open_calls = 0;
        }
        if (label_field(code[i]) != 0) {
            S8 target = label_target(code, i);
            if (target >= object_code_start && target <= i && starts_instruction(index, target)) {
                depth[instruction_number(index, target)]++;
                if (instruction_fact.effect[code[i]] == EFFECT_CALL) {
                    open_calls++;
                } else {
                    depth[k + 1]--;
                }
            }
        }
        k++;
    }
    // Calls with no rts after them count to the end.
    depth[index.count] -= static_cast<int>(open_calls);
    int running = 0;
    for (int &d : depth) {
        running += d;
        d = running;
    }
    work += depth.size();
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
    code_index index;
    // Code too large to number gets no loop weights (it does not compile either).
    std::vector<int> depth;
    if (build_code_index(index, code, size, map.work)) depth = loop_depths(code, size, index, map.work);
    size_t number = 0;
    double int_weight[256] = {}, double_weight[256] = {};
    bool written_int[256] = {}, written_double[256] = {};
    for (S8 i : code_walk(code, size)) {
        map.work++;
        U1 op = code[i];
        // A service's number is its first argument, the registers it names the following ones.
        const service *called = service_at(code, i);
        if (called != nullptr && called->written_kind != ARG_NONE)
            for (int k = 0; k < called->written; k++)
                (called->written_kind == ARG_IREG ? written_int : written_double)[operand_byte(code, i, 2 + k)] = true;
        double scale = 1;
        int loops = number < depth.size() ? depth[number] : 0;
        number++;
        for (int d = 0; d < std::min(loops, 6); d++) scale *= 16;
        for (int k = 1; k <= opcode[op].args; k++) {
            U1 kind = opcode[op].type[k - 1];
            bool written = k == instruction_fact.written[op];
            double use = written ? 2 * scale : scale;
            if (kind == ARG_IREG) {
                int_weight[operand_byte(code, i, k)] += use;
                if (written) written_int[operand_byte(code, i, k)] = true;
            }
            if (kind == ARG_DREG) {
                double_weight[operand_byte(code, i, k)] += use;
                if (written) written_double[operand_byte(code, i, k)] = true;
            }
        }
    }
    for (int r = 0; r < 256; r++) {
        map.int_zero[r] = !written_int[r];
        if (map.int_zero[r]) int_weight[r] = 0;
        // A double register that nothing writes stays 0.0 in the record; it gets no slot.
        if (!written_double[r]) double_weight[r] = 0;
    }
    map.int_used = assign_slots(int_weight, host_int_slots, map.int_slot);
    map.double_used = assign_slots(double_weight, host_double_slots, map.double_slot);
    return map;
}
