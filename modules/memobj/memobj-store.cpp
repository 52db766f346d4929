// Storing runs of values into object elements and loading them back.
#include "lib-func/string.h"
#include "memobj-table.h"
#include "w5module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static U1 *pop_s8(S8 &value, U1 *sp, U1 *sp_top)
{
    return stpopi(reinterpret_cast<U1 *>(&value), sp, sp_top);
}

// Pops memind and then ind, checking both; null after printing the failure.
static U1 *pop_element_ref(const char *name, mem_slot *&slot, S8 &ind, U1 *sp, U1 *sp_top)
{
    S8 memind;
    sp = pop_s8(memind, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(name);
        return nullptr;
    }
    slot = slot_in_range(name, memind);
    if (slot == nullptr) return nullptr;
    sp = pop_s8(ind, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(name);
        return nullptr;
    }
    if (!element_in_range(name, slot, ind)) return nullptr;
    return sp;
}

static S8 slot_number(const mem_slot *slot)
{
    return slot - mem;
}

// A copy of the text at data + offset (at most 512 characters, longer texts
// count as empty, as strlen_safe measures them), or null when out of memory.
static U1 *copy_text(const U1 *text, S8 &size)
{
    const S8 len = strlen_safe(text, 512);
    size = len + 1;
    U1 *copy = static_cast<U1 *>(std::malloc(static_cast<size_t>(size)));
    if (copy == nullptr) {
        std::printf("save_obj_mem: out of memory: %lli of size string\n", static_cast<long long>(size));
        return nullptr;
    }
    std::memcpy(copy, text, static_cast<size_t>(len));
    copy[len] = 0;
    return copy;
}

W5_EXPORT U1 *save_obj_mem(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    static const char name[] = "save_obj_mem";
    mem_slot *slot;
    S8 ind, k;
    sp = pop_element_ref(name, slot, ind, sp, sp_top);
    if (sp == nullptr) return nullptr;
    sp = pop_s8(k, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(name);
        return nullptr;
    }
    S8 status = 0;
    for (S8 n = 0; n < k; n++) {
        S8 type;
        sp = pop_s8(type, sp, sp_top);
        if (sp == nullptr) {
            print_stack_corrupt(name);
            return nullptr;
        }
        if (type < ELEMENT_INT || type > ELEMENT_STRING) continue;
        mem_element *e = ind < slot->count ? &slot->elements[ind] : nullptr;
        if (type == ELEMENT_STRING) {
            S8 offset;
            sp = pop_s8(offset, sp, sp_top);
            if (sp == nullptr) {
                print_stack_corrupt(name);
                return nullptr;
            }
            if (e != nullptr) {
                S8 size;
                U1 *text = copy_text(data + offset, size);
                if (text == nullptr) return nullptr;
                release_text(e);
                *e = mem_element{{.s = text}, ELEMENT_STRING, size};
            }
            ind++;
            continue;
        }
        mem_element stored{{.i = 0}, static_cast<U1>(type), 0};
        sp = type == ELEMENT_INT ? pop_s8(stored.value.i, sp, sp_top)
                                 : stpopd(reinterpret_cast<U1 *>(&stored.value.d), sp, sp_top);
        if (sp == nullptr) {
            print_stack_corrupt(name);
            return nullptr;
        }
        if (e == nullptr) {
            if (type == ELEMENT_DOUBLE)
                std::printf("save_obj_mem: error obj variable index overflow: %lli\n",
                            static_cast<long long>(slot_number(slot)));
            status = 1;
            break;
        }
        release_text(e);
        *e = stored;
        ind++;
    }
    sp = stpushi(status, sp, sp_bottom);
    if (sp == nullptr) print_stack_corrupt(name);
    return sp;
}

W5_EXPORT U1 *load_obj_mem(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 * /*data*/)
{
    static const char name[] = "load_obj_mem";
    mem_slot *slot;
    S8 ind, k;
    sp = pop_element_ref(name, slot, ind, sp, sp_top);
    if (sp == nullptr) return nullptr;
    sp = pop_s8(k, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(name);
        return nullptr;
    }
    S8 status = 0;
    for (S8 n = 0; n < k; n++, ind++) {
        if (ind >= slot->count) {
            std::printf("load_obj_mem: error obj variable index overflow: %lli\n",
                        static_cast<long long>(slot_number(slot)));
            status = 1;
            break;
        }
        const mem_element &e = slot->elements[ind];
        if (e.type == ELEMENT_STRING) continue;
        sp = e.type == ELEMENT_INT ? stpushi(e.value.i, sp, sp_bottom) : stpushd(e.value.d, sp, sp_bottom);
        if (sp == nullptr) {
            print_stack_corrupt(name);
            return nullptr;
        }
    }
    sp = stpushi(status, sp, sp_bottom);
    if (sp == nullptr) print_stack_corrupt(name);
    return sp;
}

W5_EXPORT U1 *load_string_obj_mem(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    static const char name[] = "load_string_obj_mem";
    S8 destination, ind;
    mem_slot *slot;
    sp = pop_s8(destination, sp, sp_top);
    if (sp == nullptr) {
        print_stack_corrupt(name);
        return nullptr;
    }
    sp = pop_element_ref(name, slot, ind, sp, sp_top);
    if (sp == nullptr) return nullptr;
    const mem_element &e = slot->elements[ind];
    if (e.type != ELEMENT_STRING) {
        std::printf("load_string_obj_mem: ERROR: variable type: %i is not string: %i!\n", e.type, ELEMENT_STRING);
        return nullptr;
    }
    std::memcpy(data + destination, e.value.s, static_cast<size_t>(e.size));
    sp = stpushi(0, sp, sp_bottom);
    if (sp == nullptr) print_stack_corrupt(name);
    return sp;
}
