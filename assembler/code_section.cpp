#include "assembler/code_section.h"

#include "assembler/asm_state.h"
#include "assembler/code_write.h"
#include "assembler/diagnostics.h"
#include "assembler/labels.h"
#include "assembler/tokenizer.h"
#include "format/opcodes.h"


namespace {
const U1 *data_name(S8 i) { return data_info[i].name; }

// Registers and byte values are one byte in the code: a larger number wraps.
void warn_if_wrapped(U1 kind, S2 k, S8 value)
{
    if (value >= 0 && value <= 255) return;
    const char *what = kind == ARG_BYTE ? "byte value" : "register number";
    warn_arg(k, "argument %i: %s %lli is outside 0 to 255 and wraps to %i", static_cast<int>(k), what,
             static_cast<long long>(value), static_cast<int>(static_cast<U1>(value)));
}

void note_reference(asm_symbol kind, S8 index, S2 k)
{
    current_result->references.push_back(
        {kind, index, code_ind, linenum, line_arg_start[k] + 1, line_arg_end[k] + 1});
}

// Writes operand number k (from 1) of the given kind at code_ind.
S2 write_operand(U1 kind, S2 k, const U1 *arg)
{
    switch (kind) {
    case ARG_IREG:
    case ARG_DREG:
    case ARG_BYTE:
    case ARG_OFFS:
        if (!check_number(arg)) {
            print_out("error: line %lli: argument %lli not a number!\n", line_no(), static_cast<long long>(k));
            error_arg(k, "argument %i of '%s' is no number: '%s'", static_cast<int>(k), line_args[0], arg);
            return 1;
        }
        if (kind == ARG_OFFS) {
            write_code_quadword(code_ind, get_temp_int());
        } else {
            const S8 value = get_temp_int();
            warn_if_wrapped(kind, k, value);
            write_code_byte(code_ind, value);
        }
        break;
    case ARG_DATA: {
        S8 var = name_index_find(data_names, arg, data_name);
        if (var < 0) {
            print_out("error: line %lli: data name not defined: '%s'!\n", line_no(), arg);
            error_arg(k, "variable '%s' is not declared before this line", arg);
            return 1;
        }
        if (current_input->editor_symbols) note_reference(asm_symbol::variable, var, k);
        write_code_quadword(code_ind, wrap_add(data_info[var].offset, -data_header_size));
        break;
    }
    case ARG_CODE: {
        S8 l = find_label(arg);
        if (l < 0) l = add_label(arg, -1, k);
        if (l < 0) return 1;
        note_reference(asm_symbol::label, l, k);
        write_code_quadword(code_ind, l);
        break;
    }
    }
    code_ind += arg_width(kind);
    return 0;
}

S2 assemble_instruction()
{
    const int n = find_opcode(reinterpret_cast<const char *>(line_args[0]));
    if (n < 0) {
        print_out("error: line %lli: unknown opcode!\n", line_no());
        error_arg(0, "unknown instruction '%s'", line_args[0]);
        return 1;
    }
    const struct opcode &op = opcode[n];
    if (code_ind >= max_code_size || instruction_length[static_cast<U1>(n)] > max_code_size - code_ind) {
        print_out("error: line %lli: code memory overflow!\n", line_no());
        error_arg(0, "the code does not fit into %lli bytes (see -sizes)", static_cast<long long>(max_code_size));
        return 1;
    }
    if (current_input->editor_symbols)
        current_result->instructions.push_back(
            {static_cast<U1>(n), code_ind, linenum, line_arg_start[0] + 1, line_arg_end[0] + 1});
    if (line_args_ind != op.args) {
        print_out("error: line %lli: arguments mismatch!\n", line_no());
        print_out("got %i args, need: %i arguments!\n", static_cast<int>(line_args_ind), static_cast<int>(op.args));
        error_arg(0, "wrong number of arguments for '%s': %i given, %i needed", line_args[0],
                  static_cast<int>(line_args_ind), static_cast<int>(op.args));
        return 1;
    }
    current_result->debug.lines.push_back({code_ind, linenum});
    write_code_byte(code_ind, n);
    code_ind++;
    for (S2 k = 0; k < op.args; k++) {
        if (write_operand(op.type[k], static_cast<S2>(k + 1), line_args[k + 1])) return 1;
    }
    return 0;
}
} // namespace

S2 assemble_code_line(const U1 *line)
{
    if (split_args(line)) return 1;
    if (line_args[0][0] == ':') return define_label(line_args[0]);
    return assemble_instruction();
}
