/*
 * Expands the instruction list into the opcode table and finds numbers by mnemonic through a map
 * built on the first lookup.
 */
#include "format/opcodes.h"

#include <string_view>
#include <unordered_map>

// num goes unused here: rows fill by position, so the list must ascend from 0 without gaps.
const struct opcode opcode[OPCODE_COUNT] = {
#define W5_OPCODE_ROW(num, name, args, k1, k2, k3, k4, label) {#name, args, {ARG_##k1, ARG_##k2, ARG_##k3, ARG_##k4}},
    W5_OPCODE_LIST(W5_OPCODE_ROW)
#undef W5_OPCODE_ROW
};

static_assert(instruction_length[OP_rts] == 1 && instruction_length[OP_loada] == 18 &&
              instruction_length[OP_inclsijmpi] == 11 && instruction_length[61] == 0);

int find_opcode(const char *mnemonic)
{
    static const std::unordered_map<std::string_view, int> by_name = [] {
        std::unordered_map<std::string_view, int> names;
        // The keys point into the table itself; no mnemonic is copied.
        for (int i = 0; i < OPCODE_COUNT; i++) names.emplace(reinterpret_cast<const char *>(opcode[i].op), i);
        return names;
    }();
    auto found = by_name.find(mnemonic);
    return found == by_name.end() ? -1 : found->second;
}
