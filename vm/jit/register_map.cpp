#include "vm/jit/register_map.h"

#include "format/code.h"
#include "format/opcodes.h"
#include "format/services.h"
#include "vm/jit/code_index.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Loop trips are counted in fixed point, as log2 of the trips in units of
// 1/256, so that equal nesting sums to exactly equal weights.
constexpr int trip_unit = 256;
constexpr int unknown_trips_log = 4 * trip_unit;   // a loop of unknown count: 16 trips
constexpr int deepest_loops_log = 24 * trip_unit;  // loops nested deeper weigh no more (16^6)
constexpr double hottest_call = 1 << 24;           // a subroutine's estimated calls at most
constexpr int call_passes = 8;                     // rounds of passing calls on along the call graph

// What the code writes into each register: the integer registers' number of
// writes (0, 1 or 2 for more) and, for one written only by a load, its value.
struct register_writes {
    U1 int_count[256] = {};
    bool int_loaded[256] = {};  // a load is among the writes
    S8 int_constant[256] = {};  // the value of that load
    bool double_written[256] = {};
};

void count_write(register_writes &w, U1 kind, U1 r)
{
    if (kind == ARG_DREG) {
        w.double_written[r] = true;
    } else if (kind == ARG_IREG && w.int_count[r] < 2) {
        w.int_count[r]++;
    }
}

// A backward jump: the first and the last instruction (by number) of its
// loop, and its position.
struct backward_jump {
    uint32_t first, last;
    S8 position;
};

// The instruction number of the target of the jump or call at i, or -1 when
// it names no instruction.
int64_t target_number(const U1 *code, S8 size, const code_index &index, S8 i)
{
    S8 target = label_target(code, i);
    if (target < object_code_start || target > size || !starts_instruction(index, target)) return -1;
    return instruction_number(index, target);
}

// The first pass: the writes of every register, 1 in subroutine at each jsr
// target, and the backward jumps.
register_writes find_writes(const U1 *code, S8 size, const code_index &index, std::vector<uint32_t> &subroutine,
                            std::vector<backward_jump> &loops, U8 &work)
{
    register_writes w;
    for (S8 i : code_walk(code, size)) {
        work++;
        U1 op = code[i];
        // A service's number is its first argument, the registers it writes the following ones.
        const service *called = service_at(code, i);
        if (called != nullptr)
            for (int k = 0; k < called->written; k++) count_write(w, called->written_kind, operand_byte(code, i, 2 + k));
        if (label_field(op) != 0) {
            int64_t t = target_number(code, size, index, i);
            if (t >= 0 && instruction_fact.effect[op] == EFFECT_CALL) {
                subroutine[static_cast<size_t>(t)] = 1;
            } else if (t >= 0 && label_target(code, i) <= i) {
                loops.push_back({static_cast<uint32_t>(t), instruction_number(index, i), i});
            }
        }
        int k = instruction_fact.written[op];
        if (k == 0) continue;
        U1 r = operand_byte(code, i, k);
        count_write(w, opcode[op].type[k - 1], r);
        if (op == OP_load) {
            w.int_loaded[r] = true;
            w.int_constant[r] = static_cast<S8>(static_cast<uint64_t>(operand_word(code, i, 1)) +
                                                static_cast<uint64_t>(operand_word(code, i, 2)));
        }
    }
    return w;
}

// log2 (fixed point) of the trips of the loop closed by the backward jump at
// i: a count up to a limit that only a load of a constant below 16 writes
// (or nothing: 0) runs at most that many times; any other loop 16.
int loop_trips_log(const U1 *code, S8 i, const register_writes &w)
{
    if (code[i] != OP_inclsijmpi) return unknown_trips_log;
    U1 limit = operand_byte(code, i, 2);
    if (w.int_count[limit] == 0) return 0;
    if (w.int_count[limit] > 1 || !w.int_loaded[limit] || w.int_constant[limit] >= 16) return unknown_trips_log;
    if (w.int_constant[limit] <= 1) return 0;
    return static_cast<int>(std::lround(std::log2(static_cast<double>(w.int_constant[limit])) * trip_unit));
}

// A jsr: the subroutine it stands in, the instruction it calls (then the
// subroutine there), and its estimated runs per run of its subroutine.
struct call_site {
    uint32_t caller;
    uint32_t callee;
    double trips;
};

// The estimated runs of every instruction (by number) per run of the
// program. The code falls into subroutines: one from the code start, one
// from each jsr target, and one after an rts that no jump of the subroutine
// before it goes beyond. Each runs once on its own (an entry of a CPU, a
// computed call) and once per run of each jsr that names it, and in one an
// instruction runs once per trip of every loop around it (a backward jump
// over it). Runs pass along the calls in at most call_passes rounds, so a
// chain of calls deeper than that counts less, and a recursion grows hot
// up to a bound.
struct run_estimate {
    std::vector<uint32_t> subroutine;  // per instruction number
    std::vector<int> trips;            // per instruction number: log2 of the trips of the loops around it
    std::vector<double> calls_of;      // per subroutine: its estimated runs
};

double estimated_runs(const run_estimate &e, size_t number)
{
    return e.calls_of[e.subroutine[number]] * std::exp2(static_cast<double>(e.trips[number]) / trip_unit);
}

// Fills in e, whose subroutine holds 1 at the jsr targets, from the loops.
void estimate_runs(const U1 *code, S8 size, const code_index &index, const register_writes &w,
                   const std::vector<backward_jump> &loops, run_estimate &e, U8 &work)
{
    e.trips.assign(e.subroutine.size(), 0);  // the changes of the loops' trips first, then their sums
    for (const backward_jump &j : loops) {
        int log = loop_trips_log(code, j.position, w);
        e.trips[j.first] += log;
        e.trips[j.last + 1] -= log;
    }
    work += loops.size();
    std::vector<call_site> calls;
    uint32_t current = 0;
    size_t reach = 0;  // the furthest instruction that a forward jump of the current subroutine names
    bool after_return = false;
    int nesting = 0;
    size_t k = 0;
    auto place = [&](size_t number) {
        if (number != 0 && (e.subroutine[number] != 0 || (after_return && number > reach))) {
            current++;
            reach = number;
        }
        e.subroutine[number] = current;
        nesting += e.trips[number];
        e.trips[number] = std::min(nesting, deepest_loops_log);
    };
    for (S8 i : code_walk(code, size)) {
        work++;
        place(k);
        after_return = instruction_fact.effect[code[i]] == EFFECT_RETURN;
        if (label_field(code[i]) != 0) {
            int64_t t = target_number(code, size, index, i);
            if (t > static_cast<int64_t>(k)) reach = std::max(reach, static_cast<size_t>(t));
            if (t >= 0 && code[i] == OP_jsr)
                calls.push_back({current, static_cast<uint32_t>(t), std::exp2(static_cast<double>(e.trips[k]) / trip_unit)});
        }
        k++;
    }
    place(k);
    for (call_site &s : calls) s.callee = e.subroutine[s.callee];
    e.calls_of.assign(current + 1, 1);
    if (calls.empty()) return;
    std::vector<double> next(current + 1);
    // Each round, until nothing changes (a chain of calls is settled in as many rounds as it is long).
    for (int pass = 0; pass < call_passes; pass++) {
        work += calls.size() + next.size();
        std::fill(next.begin(), next.end(), 1);
        for (const call_site &s : calls) next[s.callee] += e.calls_of[s.caller] * s.trips;
        bool changed = false;
        for (size_t s = 0; s < next.size(); s++) {
            double runs = std::min(next[s], hottest_call);
            changed = changed || runs != e.calls_of[s];
            e.calls_of[s] = runs;
        }
        if (!changed) break;
    }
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

// How much operand k of op weighs per run: a written register or an
// address register of a data access twice (from memory each costs a host
// instruction of its own: a store, or a load where the address would be
// formed from host registers), a read one once.
int operand_weight(U1 op, int k)
{
    if (k == instruction_fact.written[op]) return 2;
    U1 effect = instruction_fact.effect[op];
    bool address = (effect == EFFECT_LOAD && k <= 2) || (effect == EFFECT_STORE && k >= 2);
    return address ? 2 : 1;
}

} // namespace

register_map choose_registers(const U1 *code, S8 size, const code_index &index)
{
    register_map map;
    map.work = 0;
    run_estimate e;
    e.subroutine.assign(static_cast<size_t>(index.count) + 1, 0);
    std::vector<backward_jump> loops;
    register_writes writes = find_writes(code, size, index, e.subroutine, loops, map.work);
    estimate_runs(code, size, index, writes, loops, e, map.work);
    size_t number = 0;
    double int_weight[256] = {}, double_weight[256] = {};
    for (S8 i : code_walk(code, size)) {
        map.work++;
        U1 op = code[i];
        double scale = estimated_runs(e, number++);
        for (int k = 1; k <= opcode[op].args; k++) {
            U1 kind = opcode[op].type[k - 1];
            if (kind == ARG_IREG) int_weight[operand_byte(code, i, k)] += operand_weight(op, k) * scale;
            if (kind == ARG_DREG) double_weight[operand_byte(code, i, k)] += operand_weight(op, k) * scale;
        }
    }
    for (int r = 0; r < 256; r++) {
        map.int_zero[r] = writes.int_count[r] == 0;
        if (map.int_zero[r]) int_weight[r] = 0;
        // A double register that nothing writes stays 0.0; it gets no slot.
        map.double_zero[r] = !writes.double_written[r];
        if (map.double_zero[r]) double_weight[r] = 0;
    }
    map.int_used = assign_slots(int_weight, host_int_slots, map.int_slot);
    map.double_used = assign_slots(double_weight, host_double_slots, map.double_slot);
    return map;
}
