// Slot table life cycle, allocating and releasing objects.
#include "memobj-table.h"
#include "w5module.h"

#include <cstdio>
#include <cstdlib>

// Releases the elements of a slot and their texts; the slot becomes free.
static void release_slot(mem_slot *slot)
{
    for (S8 i = 0; i < slot->count; i++) release_text(&slot->elements[i]);
    std::free(slot->elements);
    *slot = mem_slot{0, 0, nullptr};
}

// The table goes with the library: unloading it (a freed module slot, the
// VM's shutdown) releases every object and the table a program left behind.
__attribute__((destructor)) static void release_table_at_unload()
{
    for (S8 i = 0; i < memmax; i++) release_slot(&mem[i]);
    std::free(mem);
    mem = nullptr;
    memmax = 0;
}

W5_EXPORT U1 *init_mem(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    static const char name[] = "init_mem";
    S8 n;
    sp = stpopi(reinterpret_cast<U1 *>(&n), sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(name);
        return nullptr;
    }
    std::free(mem);
    memmax = 0;
    mem = n >= 0 ? static_cast<mem_slot *>(std::calloc(n > 0 ? n : 1, sizeof(mem_slot))) : nullptr;
    S8 status = 0;
    if (mem == nullptr) {
        std::printf("init_mem: ERROR can't allocate %lli memory indexes!\n", static_cast<long long>(n));
        status = 1;
    } else {
        memmax = n;
    }
    sp = stpushi(status, sp, sp_bottom);
    if (sp == nullptr) print_stack_corrupt(name);
    return sp;
}

W5_EXPORT U1 *free_mem(U1 *sp, U1 * /*sp_top*/, U1 * /*sp_bottom*/, U1 * /*data*/)
{
    std::free(mem);
    mem = nullptr;
    memmax = 0;
    return sp;
}

W5_EXPORT U1 *alloc_obj_mem(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    static const char name[] = "alloc_obj_mem";
    S8 a, b;
    sp = stpopi(reinterpret_cast<U1 *>(&a), sp, sp_top);
    if (sp != nullptr) sp = stpopi(reinterpret_cast<U1 *>(&b), sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(name);
        return nullptr;
    }
    S8 memind = 0;
    while (memind < memmax && mem[memind].used) memind++;
    if (memind == memmax) {
        std::printf("alloc_obj_mem: no more memory slot free!\n");
        return nullptr;
    }
    S8 count;
    mem_element *elements = nullptr;
    const bool countable = !__builtin_mul_overflow(a, b, &count) && count >= 0;
    if (countable && count > 0) elements = static_cast<mem_element *>(std::calloc(count, sizeof(mem_element)));
    if (!countable || (count > 0 && elements == nullptr)) {
        std::printf("alloc_obj_mem: out of memory: %lli of size  byte\n", static_cast<long long>(a));
        memind = -1;
    } else {
        mem[memind] = mem_slot{1, count, elements};
    }
    sp = stpushi(memind, sp, sp_bottom);
    if (sp == nullptr) print_stack_corrupt(name);
    return sp;
}

W5_EXPORT U1 *free_obj_mem(U1 *sp, U1 *sp_top, U1 * /*sp_bottom*/, U1 * /*data*/)
{
    static const char name[] = "free_obj_mem";
    S8 memind;
    sp = stpopi(reinterpret_cast<U1 *>(&memind), sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(name);
        return nullptr;
    }
    if (memind < 0 || memind >= memmax) {
        std::printf("free_obj_mem: ERROR: object index out of range!\n");
        return nullptr;
    }
    release_slot(&mem[memind]);
    return sp;
}
