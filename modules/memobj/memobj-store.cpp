// Storing runs of values into object elements and loading them back.
#include "lib-func/string.h"
#include "memobj-table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Pops memind and then ind, checking both; the slot, or null after printing
// the failure.
static mem_slot *pop_element_ref(w5_call *call, S8 &ind)
{
    // The pop runs before slot_in_range is entered, so a refused pop is already visible there as
    // call->failed.
    mem_slot *slot = slot_in_range(call, w5_pop_int(call));
    if (slot == nullptr) return nullptr;
    ind = w5_pop_int(call);
    // Testing failed first keeps a refused pop from being followed by an index message.
    if (call->failed || !element_in_range(call, slot, ind)) return nullptr;
    return slot;
}

static S8 slot_number(const mem_slot *slot)
{
    return slot - mem;
}

// A copy of the text at offset (at most 512 characters, longer texts count
// as empty, as strlen_safe measures them), or null when it does not lie in
// data memory or is out of memory (reported).
static U1 *copy_text(w5_call *call, S8 offset, S8 &size)
{
    const U1 *text = reinterpret_cast<const U1 *>(w5_string_upto(call, offset, 512));
    if (text == nullptr) return nullptr;
    const S8 len = strlen_safe(text, 512);
    size = len + 1;
    U1 *copy = static_cast<U1 *>(std::malloc(static_cast<size_t>(size)));
    if (copy == nullptr) {
        w5_error(call, "save_obj_mem: out of memory: %lli of size string", static_cast<long long>(size));
        return nullptr;
    }
    // Only len bytes are copied and the zero is written separately, because a text that is too
    // long has len 0 but a first byte that is not zero. For "hello" len is 5 and size 6.
    std::memcpy(copy, text, static_cast<size_t>(len));
    copy[len] = 0;
    return copy;
}

// Pops memind, ind and k, then k pairs of a type and a value, and pushes a status. The pair on top
// of the stack goes to element ind and the next one to the element after it. Status 1 means that a
// number found no element left.
W5_FUNCTION(save_obj_mem)
{
    S8 ind;
    mem_slot *slot = pop_element_ref(call, ind);
    if (slot == nullptr) return nullptr;
    S8 k = w5_pop_int(call);
    S8 status = 0;
    for (S8 n = 0; n < k && !call->failed; n++) {
        S8 type = w5_pop_int(call);
        if (call->failed) return nullptr;
        // An unknown type uses up one of the k rounds, but pops no value and leaves ind where it
        // is.
        if (type < ELEMENT_INT || type > ELEMENT_STRING) continue;
        mem_element *e = ind < slot->count ? &slot->elements[ind] : nullptr;
        if (type == ELEMENT_STRING) {
            // The offset is popped even when no element is left for it, so that the next pair is
            // read from the right place.
            S8 offset = w5_pop_int(call);
            if (call->failed) return nullptr;
            if (e != nullptr) {
                S8 size;
                // The copy is made before the old text is released, so a failure here leaves the
                // element as it was.
                U1 *text = copy_text(call, offset, size);
                if (text == nullptr) return nullptr;
                release_text(e);
                *e = mem_element{{.s = text}, ELEMENT_STRING, size};
            }
            ind++;
            continue;
        }
        mem_element stored{{.i = 0}, static_cast<U1>(type), 0};
        if (type == ELEMENT_INT) stored.value.i = w5_pop_int(call);
        else stored.value.d = w5_pop_double(call);
        if (call->failed) return nullptr;
        if (e == nullptr) {
            if (type == ELEMENT_DOUBLE)
                std::printf("save_obj_mem: error obj variable index overflow: %lli\n",
                            static_cast<long long>(slot_number(slot)));
            // Pairs not reached yet stay on the stack, below the status.
            status = 1;
            break;
        }
        // The old element may own a text, whose pointer would be lost by the assignment.
        release_text(e);
        *e = stored;
        ind++;
    }
    w5_push_int(call, status);
    return w5_result(call);
}

// Pushes the numbers among k elements in rising order and the status last, so the highest element
// pops right after the status: 2.5 and 7 come back as status, 7, 2.5.
W5_FUNCTION(load_obj_mem)
{
    S8 ind;
    mem_slot *slot = pop_element_ref(call, ind);
    if (slot == nullptr) return nullptr;
    S8 k = w5_pop_int(call);
    S8 status = 0;
    for (S8 n = 0; n < k && !call->failed; n++, ind++) {
        if (ind >= slot->count) {
            std::printf("load_obj_mem: error obj variable index overflow: %lli\n",
                        static_cast<long long>(slot_number(slot)));
            status = 1;
            break;
        }
        const mem_element &e = slot->elements[ind];
        // A string counts as one of the k elements but pushes nothing.
        if (e.type == ELEMENT_STRING) continue;
        if (e.type == ELEMENT_INT) w5_push_int(call, e.value.i);
        else w5_push_double(call, e.value.d);
    }
    w5_push_int(call, status);
    return w5_result(call);
}

W5_FUNCTION(load_string_obj_mem)
{
    S8 destination = w5_pop_int(call);
    S8 ind;
    mem_slot *slot = pop_element_ref(call, ind);
    if (slot == nullptr) return nullptr;
    const mem_element &e = slot->elements[ind];
    if (e.type != ELEMENT_STRING)
        return w5_error(call, "load_string_obj_mem: ERROR: variable type: %i is not string: %i!", e.type, ELEMENT_STRING);
    // The size includes the closing zero, so the whole copy has to fit at destination.
    U1 *to = w5_bytes(call, destination, e.size);
    if (to == nullptr) return nullptr;
    std::memcpy(to, e.value.s, static_cast<size_t>(e.size));
    w5_push_int(call, 0);
    return w5_result(call);
}
