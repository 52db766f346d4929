#include "vm/jit/liveness.h"

#include "format/code.h"
#include "format/opcodes.h"
#include "format/services.h"

#include <cstdint>

namespace {

slot_set register_slot_set(const register_map &map, U1 kind, U1 r)
{
    if (kind == ARG_IREG) return int_slot_set(map, r);
    if (kind == ARG_DREG) return double_slot_set(map, r);
    return 0;
}

bool is_jump(U1 op)
{
    U1 effect = instruction_fact.effect[op];
    return effect == EFFECT_JUMP || effect == EFFECT_CALL || effect == EFFECT_RETURN;
}

} // namespace

slot_set used_slots(const register_map &map)
{
    slot_set ints = (slot_set{1} << map.int_used) - 1;
    slot_set doubles = (slot_set{1} << map.double_used) - 1;
    return ints | doubles << host_int_slots;
}

slot_set int_slot_set(const register_map &map, U1 r)
{
    return map.int_slot[r] == in_memory ? 0 : slot_set{1} << map.int_slot[r];
}

slot_set double_slot_set(const register_map &map, U1 r)
{
    return map.double_slot[r] == in_memory ? 0 : slot_set{1} << (host_int_slots + map.double_slot[r]);
}

slot_set written_slots(const register_map &map, const U1 *code, S8 p)
{
    U1 op = code[p];
    int k = instruction_fact.written[op];
    if (k == 0) return 0;
    return register_slot_set(map, opcode[op].type[k - 1], operand_byte(code, p, k));
}

slot_set read_slots(const register_map &map, const U1 *code, S8 p)
{
    U1 op = code[p];
    if (instruction_fact.effect[op] == EFFECT_SERVICE) {
        if (op != OP_intr0 || operand_byte(code, p, 1) != INTR0_call_function) return 0;
        return int_slot_set(map, operand_byte(code, p, 2)) | int_slot_set(map, operand_byte(code, p, 3));
    }
    slot_set read = 0;
    for (int k = 1; k <= opcode[op].args; k++)
        if (k != instruction_fact.written[op]) read |= register_slot_set(map, opcode[op].type[k - 1], operand_byte(code, p, k));
    // inclsijmpi and decgrijmpi count their written register on from its value.
    if (instruction_fact.effect[op] == EFFECT_JUMP) read |= written_slots(map, code, p);
    return read;
}

slot_set service_written_slots(const register_map &map, const U1 *code, S8 p)
{
    const service *called = service_at(code, p);
    if (called == nullptr) return 0;
    slot_set written = 0;
    for (int k = 0; k < called->written; k++) written |= register_slot_set(map, called->written_kind, operand_byte(code, p, 2 + k));
    return written;
}

std::vector<slot_set> find_liveness(const U1 *code, S8 size, const register_map &map, const std::vector<bool> &is_target,
                                    bool computed_entries, U8 &steps)
{
    std::vector<uint32_t> positions;
    for (S8 p : code_walk(code, size)) {
        steps++;
        positions.push_back(static_cast<uint32_t>(p));
    }
    const slot_set all = used_slots(map);
    std::vector<slot_set> live_after(positions.size(), 0);
    slot_set live = 0;  // at the end of the code
    int jmpi_register = -1;  // the register that the jmpi after the instruction tests
    for (size_t k = positions.size(); k-- > 0;) {
        steps++;
        S8 p = positions[k];
        U1 op = code[p];
        if (computed_entries || is_target[k + 1]) live = all;
        bool service = instruction_fact.effect[op] == EFFECT_SERVICE;
        if (service && ends_the_cpu(code, p)) live = 0;
        live_after[k] = live;
        // A compare that writes the register of the jmpi after it may branch itself.
        int written_arg = instruction_fact.written[op];
        bool branches = is_jump(op) || (written_arg != 0 && opcode[op].type[written_arg - 1] == ARG_IREG &&
                                        operand_byte(code, p, written_arg) == jmpi_register);
        if (branches) {
            live = all;
        } else {
            slot_set written = service ? service_written_slots(map, code, p) : written_slots(map, code, p);
            live = (live & ~written) | read_slots(map, code, p);
        }
        jmpi_register = op == OP_jmpi ? operand_byte(code, p, 1) : -1;
    }
    return live_after;
}
