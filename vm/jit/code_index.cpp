#include "vm/jit/code_index.h"

#include "format/code.h"

#include <limits>

bool build_code_index(code_index &index, const U1 *code, S8 size, U8 &work)
{
    if (size < 0 || static_cast<U8>(size) >= std::numeric_limits<uint32_t>::max()) return false;
    auto positions = static_cast<size_t>(size) + 1;
    index.step.assign(positions, code_index::no_instruction);
    index.block_first.assign((positions >> code_index::block_bits) + 1, 0);
    work += positions >> code_index::block_bits;
    uint32_t number = 0;
    size_t last_block = std::numeric_limits<size_t>::max();
    auto place = [&](S8 p) {
        size_t block = static_cast<size_t>(p) >> code_index::block_bits;
        if (block != last_block) {
            index.block_first[block] = number;
            last_block = block;
        }
        index.step[static_cast<size_t>(p)] = static_cast<U1>(number - index.block_first[block]);
        number++;
    };
    for (S8 p : code_walk(code, size)) {
        work++;
        place(p);
    }
    index.count = number;
    place(size);
    return true;
}
