#include "format/opcodes.h"

#include <string_view>
#include <unordered_map>

const struct opcode opcode[OPCODE_COUNT] = {
#define W5_OPCODE_ROW(num, name, args, k1, k2, k3, k4, ...) {#name, args, {ARG_##k1, ARG_##k2, ARG_##k3, ARG_##k4}},
    W5_OPCODE_LIST(W5_OPCODE_ROW)
#undef W5_OPCODE_ROW
};

const char *const opcode_description[OPCODE_COUNT] = {
#define W5_OPCODE_DESCRIPTION(num, name, args, k1, k2, k3, k4, label, written, effect, description) description,
    W5_OPCODE_LIST(W5_OPCODE_DESCRIPTION)
#undef W5_OPCODE_DESCRIPTION
};

static_assert(instruction_length[OP_rts] == 1 && instruction_length[OP_loada] == 18 &&
              instruction_length[OP_inclsijmpi] == 11 && instruction_length[OPCODE_COUNT] == 0);

// The written argument of every row is one of its register arguments.
constexpr bool names_register(U1 written, U1 k1, U1 k2, U1 k3, U1 k4)
{
    const U1 kinds[] = {ARG_NONE, k1, k2, k3, k4};
    return written == 0 || (written <= 4 && (kinds[written] == ARG_IREG || kinds[written] == ARG_DREG));
}
#define W5_OPCODE_WRITTEN_CHECK(num, name, args, k1, k2, k3, k4, label, written, ...) \
    static_assert(names_register(written, ARG_##k1, ARG_##k2, ARG_##k3, ARG_##k4), #name ": written is no register argument");
W5_OPCODE_LIST(W5_OPCODE_WRITTEN_CHECK)
#undef W5_OPCODE_WRITTEN_CHECK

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
