/*
 * Lets code use labels before they are defined. Until the source pass ends, a label operand in the
 * code holds an index into the label table, and an entry with a negative position is still
 * undefined. define_label fills in such an entry or adds a new one. write_code_labels then swaps
 * indices for positions, and must run just once, since a second run would take positions for
 * indices.
 */
#include "assembler/labels.h"

#include "assembler/asm_state.h"
#include "assembler/code_write.h"
#include "assembler/debug_record.h"
#include "assembler/diagnostics.h"
#include "format/opcodes.h"

#include <cstdio>
#include <cstring>

namespace {
const U1 *label_name(S8 i) { return labels[i].name; }
} // namespace

S8 find_label(const U1 *name)
{
    return name_index_find(label_names, name, label_name);
}

S8 add_label(const U1 *name, S8 pos)
{
    if (std::strlen(reinterpret_cast<const char *>(name)) > max_label_name) {
        std::printf("error: line %lli: label name too long!\n", line_no());
        return -1;
    }
    if (label_ind >= max_labels - 1) {
        std::printf("error: line %lli: label list full!\n", line_no());
        return -1;
    }
    struct label &l = labels[++label_ind];
    std::strcpy(reinterpret_cast<char *>(l.name), reinterpret_cast<const char *>(name));
    l.pos = pos;
    l.line = pos < 0 ? 0 : linenum;
    // The name has to be in the table by now, because the index reads it back through label_name.
    name_index_add(label_names, label_ind, label_name);
    return label_ind;
}

S2 define_label(const U1 *name)
{
    S8 i = find_label(name);
    if (i >= 0) {
        struct label &l = labels[i];
        if (l.line > 0)
            warn_at(linenum, "label '%s' defined again (first at line %lli); every use goes to this definition",
                    l.name, static_cast<long long>(l.line));
        l.pos = code_ind;
        l.line = linenum;
        return 0;
    }
    return add_label(name, code_ind) < 0 ? 1 : 0;
}

S2 write_code_labels()
{
    S2 error = 0;
    // Stepping by whole instructions keeps pos on an opcode byte, from which the operand types are
    // read.
    for (S8 pos = code_header_size; pos < code_ind; pos += instruction_length[code[pos]]) {
        const struct opcode &op = opcode[code[pos]];
        S8 arg_pos = pos + 1;
        for (S2 k = 0; k < op.args; k++) {
            if (op.type[k] == ARG_CODE) {
                const struct label &l = labels[read_code_quadword(arg_pos)];
                if (l.pos < 0) {
                    std::printf("ERROR: write_code_labels: label: %s not defined!\n", l.name);
                    error_at(line_of_instruction(pos), "label '%s' is used here but not defined", l.name);
                    // The loop goes on, so each undefined use is reported in one run; the result 1
                    // keeps main from writing the object file.
                    error = 1;
                }
                write_code_quadword(arg_pos, l.pos);
            }
            arg_pos += arg_width(op.type[k]);
        }
    }
    return error;
}
