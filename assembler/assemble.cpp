#include "assembler/assemble.h"

#include "assembler/asm_state.h"
#include "assembler/diagnostics.h"
#include "assembler/labels.h"
#include "assembler/memory.h"
#include "assembler/source_file.h"
#include "format/checksum.h"

#include <new>

namespace {
bool has_errors(const asm_result &r)
{
    for (const asm_diagnostic &d : r.diagnostics)
        if (d.severity == asm_severity::error) return true;
    return false;
}

// The variables' sizes and places and the labels' positions as the passes
// left them; the "*" counts they stand for.
void complete_symbols(asm_result &r)
{
    for (S8 i = 0; i <= data_info_ind; i++) {
        const struct data_info &v = data_info[i];
        asm_variable &seen = r.variables[static_cast<size_t>(i)];
        seen.size = v.size;
        seen.count = v.size / v.type_size;
        seen.address = wrap_add(v.offset, -data_header_size);
    }
    for (asm_star &star : r.stars)
        if (star.count) star.value = r.variables[static_cast<size_t>(star.variable)].count;
    for (S8 i = 0; i <= label_ind; i++) r.labels[static_cast<size_t>(i)].position = labels[i].pos;
}

void collect_debug_info(asm_result &r, const std::string &source, std::string_view text)
{
    debug_info &info = r.debug;
    info.source = source;
    // What the source held, so that readers know when it changed since.
    info.source_size = text.size();
    info.source_checksum = fnv1a_add(fnv1a_start, reinterpret_cast<const U1 *>(text.data()), text.size());
    for (const asm_label &l : r.labels) info.labels.push_back({l.name, l.position, l.line});
    for (const asm_variable &v : r.variables) info.variables.push_back({v.name, v.type, v.count, v.address, v.line});
}

void collect_object(asm_result &r)
{
    r.code.assign(code + code_header_size, code + code_ind);
    for (S8 i = 0; i <= data_info_ind; i++) r.descriptors.push_back({data_info[i].type, data_info[i].size});
    r.data.assign(data + data_header_size, data + data_ind);
}

// Refuses buffers too small for the reserved headers (and one instruction).
bool sizes_usable(const asm_input &in)
{
    if (in.max_code_size > code_header_size && in.max_data_size >= data_header_size) return true;
    error_at(0, "the code buffer needs at least %lli bytes and the data buffer %lli",
             static_cast<long long>(code_header_size + 1), static_cast<long long>(data_header_size));
    return false;
}
} // namespace

asm_result assemble_source(const asm_input &in)
{
    asm_result r;
    current_result = &r;
    output_colour = in.colour;
    reset_asm_state(in);
    if (!sizes_usable(in)) return r;
    if (alloc_memory()) {
        r.out_of_memory = true;
        return r;
    }
    reserve_headers();
    try {
        const bool source_ok = assemble_text(in.text) == 0 && !has_errors(r);
        if (source_ok) write_code_labels();
        else check_code_labels();
        complete_symbols(r);
        r.ok = !has_errors(r);
        if (r.ok) {
            collect_debug_info(r, in.name, in.text);
            collect_object(r);
        }
    } catch (const std::bad_alloc &) {
        free_memory();
        r = asm_result{};
        error_at(0, "out of memory while assembling");
    }
    free_memory();
    current_result = nullptr;
    current_input = nullptr;
    return r;
}

object_image asm_object_image(const asm_result &r)
{
    return {r.code.data(), static_cast<S8>(r.code.size()), r.descriptors.data(), static_cast<S8>(r.descriptors.size()),
            r.data.data(), static_cast<S8>(r.data.size())};
}

std::vector<U1> asm_object_bytes(const asm_result &r)
{
    return encode_object(asm_object_image(r));
}
