#include "assembler/labels.h"

#include "assembler/asm_state.h"
#include "assembler/code_write.h"
#include "assembler/diagnostics.h"

#include <cstring>

namespace {
const U1 *label_name(S8 i) { return labels[i].name; }

void report_undefined(const asm_reference &r)
{
    report_at(asm_severity::error, r.line, r.column, r.end_column, "label '%s' is used here but not defined",
              labels[r.index].name);
}
} // namespace

S8 find_label(const U1 *name)
{
    return name_index_find(label_names, name, label_name);
}

S8 add_label(const U1 *name, S8 pos, S2 arg)
{
    if (std::strlen(reinterpret_cast<const char *>(name)) > max_label_name) {
        print_out("error: line %lli: label name too long!\n", line_no());
        error_arg(arg, "label name longer than %lli characters", static_cast<long long>(max_label_name));
        return -1;
    }
    if (label_ind >= max_labels - 1) {
        print_out("error: line %lli: label list full!\n", line_no());
        error_at(linenum, "more than %lli labels", static_cast<long long>(max_labels));
        return -1;
    }
    struct label &l = labels[++label_ind];
    std::strcpy(reinterpret_cast<char *>(l.name), reinterpret_cast<const char *>(name));
    l.pos = pos;
    l.line = pos < 0 ? 0 : linenum;
    name_index_add(label_names, label_ind, label_name);
    current_result->labels.push_back({reinterpret_cast<const char *>(name), pos, 0, 0, 0});
    return label_ind;
}

S2 define_label(const U1 *name)
{
    S8 i = find_label(name);
    if (i >= 0) {
        struct label &l = labels[i];
        if (l.line > 0)
            warn_arg(0, "label '%s' defined again (first at line %lli); every use goes to this definition", l.name,
                     static_cast<long long>(l.line));
        l.pos = code_ind;
        l.line = linenum;
    } else {
        i = add_label(name, code_ind, 0);
        if (i < 0) return 1;
    }
    asm_label &seen = current_result->labels[static_cast<size_t>(i)];
    seen.position = code_ind;
    seen.line = linenum;
    seen.column = line_arg_start[0] + 1;
    seen.end_column = line_arg_end[0] + 1;
    return 0;
}

S2 write_code_labels()
{
    S2 error = 0;
    for (const asm_reference &r : current_result->references) {
        if (r.kind != asm_symbol::label) continue;
        const struct label &l = labels[r.index];
        if (l.pos < 0) {
            print_out("ERROR: write_code_labels: label: %s not defined!\n", l.name);
            report_undefined(r);
            error = 1;
        }
        write_code_quadword(r.position, l.pos);
    }
    return error;
}

void check_code_labels()
{
    for (const asm_reference &r : current_result->references)
        if (r.kind == asm_symbol::label && labels[r.index].pos < 0) report_undefined(r);
}
