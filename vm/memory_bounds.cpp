#include "vm/memory_bounds.h"

#include "lib-func/data_info.h"
#include "vm/source_map.h"
#include "vm/state.h"

#include <cstdio>

namespace {

// The variables an access can match: those of types 8 to 12 holding at
// least one byte. The loader lays variables out back to back in table
// order, so these spans are disjoint and sorted by offset, and at most one
// of them holds a given address.
struct variable_span {
    S8 offset;
    S8 end;
    U1 type;
};

variable_span spans[data_info_capacity];
S8 spans_ind = -1;

// Index of the last span starting at or before address, -1 when there is none.
S8 last_span_from(S8 address)
{
    S8 low = 0, high = spans_ind;
    S8 found = -1;
    while (low <= high) {
        S8 mid = low + (high - low) / 2;
        if (spans[mid].offset <= address) {
            found = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return found;
}

// The last refusal of this thread, for the report of the CPU's end.
thread_local char refusal[192];
enum refusal_kind : U1 { refused_below_zero, refused_outside, refused_alignment };
thread_local refusal_kind refused_kind;
thread_local S8 refused_start, refused_offset;

S2 refuse(refusal_kind kind, const char *format, S8 start, S8 offset_access)
{
    refused_kind = kind;
    refused_start = start;
    refused_offset = offset_access;
    int length = std::snprintf(refusal, sizeof refusal, format, static_cast<long long>(start),
                               static_cast<long long>(offset_access));
    std::fputs(refusal, stdout);
    // The reason is kept without its line end.
    if (length > 0 && static_cast<size_t>(length) < sizeof refusal) refusal[length - 1] = 0;
    return 1;
}

// An access offset within a variable must be a multiple of its element size.
S2 check_alignment(U1 type, S8 start, S8 offset_access)
{
    switch (type) {
    case WORD:
        if (offset_access % 2 == 0) return 0;
        return refuse(refused_alignment, "memory_bounds: FATAL ERROR: variable access not on word bound, address: %lli, offset: %lli!\n",
                      start, offset_access);
    case DOUBLEWORD:
        if (offset_access % 4 == 0) return 0;
        return refuse(refused_alignment, "memory_bounds: FATAL ERROR: variable access not on double word bound, address: %lli, offset: %lli!\n",
                      start, offset_access);
    case QUADWORD:
    case DOUBLEFLOAT:
        if (offset_access % 8 == 0) return 0;
        return refuse(
            refused_alignment,
            "memory_bounds: FATAL ERROR: variable access not on quad word/double float bound, address: %lli, offset: %lli!\n",
            start, offset_access);
    default: return 0;
    }
}

} // namespace

void index_variables()
{
    spans_ind = -1;
    for (S8 i = 0; i <= data_info_ind; i++) {
        const struct data_info &v = data_info[i];
        if (type_element_size(v.type) == 0 || v.end < v.offset) continue;
        spans[++spans_ind] = {v.offset, v.end, v.type};
    }
}

const char *bounds_refusal()
{
    return refusal;
}

std::string bounds_refusal_explanation()
{
    if (refused_kind == refused_below_zero) return "";
    S8 i = last_span_from(refused_start);
    if (i < 0 || refused_start > spans[i].end) return "";
    const variable_span &v = spans[i];
    const char *name = variable_named_at(v.offset);
    if (!name) return "";
    const std::string quoted = std::string("'") + name + "'";
    const std::string offset = "offset " + std::to_string(refused_offset);
    if (refused_kind == refused_alignment)
        return quoted + " holds elements of " + std::to_string(type_element_size(v.type)) + " bytes; " + offset +
               " is not a multiple of " + std::to_string(type_element_size(v.type));
    // The access leaves the variable that the program's address lies in.
    std::string access = refused_start == v.offset ? offset : "address " + std::to_string(refused_start) + " + " + offset;
    const __int128 address = static_cast<__int128>(refused_start) + refused_offset;
    return quoted + " is " + std::to_string(v.end - v.offset + 1) + " bytes at " + std::to_string(v.offset) + "; " +
           access + (address > v.end ? " is past its end" : " is before its start");
}

S2 memory_bounds(S8 start, S8 offset_access)
{
    // Computed in 128 bits: the sum of two registers must not overflow.
    const __int128 address = static_cast<__int128>(start) + offset_access;
    if (address < 0)
        return refuse(refused_below_zero, "memory_bounds: FATAL ERROR: address: %lli, offset: %lli below zero!\n", start,
                      offset_access);

    // The variable accessed holds both the address the program named and the
    // accessed byte, so an offset can never lead from one variable into another.
    S8 i = last_span_from(start);
    if (i >= 0 && start <= spans[i].end && spans[i].offset <= address && address <= spans[i].end) {
        if (offset_access == 0) return 0;
        return check_alignment(spans[i].type, start, offset_access);
    }
    return refuse(refused_outside, "memory_bounds: FATAL ERROR: variable not found overflow address: %lli, offset: %lli!\n",
                  start, offset_access);
}
