// Slot table life cycle, allocating and releasing objects.
#include "memobj-table.h"

#include <cstdio>
#include <cstdlib>

// Releases the elements of a slot and their texts; the slot becomes free.
static void release_slot(mem_slot *slot)
{
    for (S8 i = 0; i < slot->count; i++) release_text(&slot->elements[i]);
    std::free(slot->elements);
    *slot = mem_slot{0, 0, nullptr};
}

// Forgets the table without releasing its objects.
static void drop_table()
{
    std::free(mem);
    mem = nullptr;
    memmax = 0;
    mem_touched = 0;
}

// The table goes with the library: unloading it (a freed module slot, the
// VM's shutdown) releases every object and the table a program left behind.
// Only the slots allocated at some time can hold one.
__attribute__((destructor)) static void release_table_at_unload()
{
    for (S8 i = 0; i < mem_touched; i++) release_slot(&mem[i]);
    drop_table();
}

W5_FUNCTION(init_mem)
{
    S8 n = w5_pop_int(call);
    if (call->failed) return nullptr;
    drop_table();
    mem = n >= 0 ? static_cast<mem_slot *>(std::calloc(n > 0 ? n : 1, sizeof(mem_slot))) : nullptr;
    S8 status = 0;
    if (mem == nullptr) {
        std::printf("init_mem: ERROR can't allocate %lli memory indexes!\n", static_cast<long long>(n));
        status = 1;
    } else {
        memmax = n;
    }
    w5_push_int(call, status);
    return w5_result(call);
}

W5_FUNCTION(free_mem)
{
    drop_table();
    return w5_result(call);
}

W5_FUNCTION(alloc_obj_mem)
{
    S8 a = w5_pop_int(call);
    S8 b = w5_pop_int(call);
    if (call->failed) return nullptr;
    S8 memind = 0;
    while (memind < memmax && mem[memind].used) memind++;
    if (memind == memmax) return w5_error(call, "alloc_obj_mem: no more memory slot free!");
    S8 count;
    mem_element *elements = nullptr;
    const bool countable = !__builtin_mul_overflow(a, b, &count) && count >= 0;
    if (countable && count > 0) elements = static_cast<mem_element *>(std::calloc(count, sizeof(mem_element)));
    if (!countable || (count > 0 && elements == nullptr)) {
        std::printf("alloc_obj_mem: out of memory: %lli of size  byte\n", static_cast<long long>(a));
        memind = -1;
    } else {
        mem[memind] = mem_slot{1, count, elements};
        if (memind >= mem_touched) mem_touched = memind + 1;
    }
    w5_push_int(call, memind);
    return w5_result(call);
}

W5_FUNCTION(free_obj_mem)
{
    S8 memind = w5_pop_int(call);
    if (call->failed) return nullptr;
    if (memind < 0 || memind >= memmax) return w5_error(call, "free_obj_mem: ERROR: object index out of range!");
    release_slot(&mem[memind]);
    return w5_result(call);
}
