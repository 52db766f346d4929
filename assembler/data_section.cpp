#include "assembler/data_section.h"

#include "assembler/asm_state.h"
#include "assembler/data_write.h"
#include "assembler/diagnostics.h"
#include "assembler/tokenizer.h"
#include "lib-func/string.h"

#include <algorithm>
#include <cstring>

namespace {
const U1 *data_name(S8 i) { return data_info[i].name; }

void report_out_of_memory(S2 failed)
{
    if (!failed) return;
    print_out("error: line %lli: out of data memory!\n", line_no());
    warn_at(linenum, "a value lies outside data memory (%lli bytes, see -sizes) and is not stored",
            static_cast<long long>(max_data_size));
}

// Type code for the first letter of a declaration, 0 for an unknown letter.
U1 type_of_letter(U1 letter)
{
    switch (letter) {
    case 'B': return BYTE;
    case 'W': return WORD;
    case 'D': return DOUBLEWORD;
    case 'Q': return QUADWORD;
    case 'F': return DOUBLEFLOAT;
    default: return 0;
    }
}

bool is_star(const U1 *arg) { return arg[0] == '*' && arg[1] == 0; }

const char *name_of(const struct data_info &var) { return reinterpret_cast<const char *>(var.name); }

// Data position where a variable starts: where it was declared.
S8 declared_start(const struct data_info &var) { return var.end - var.size; }

asm_variable &seen_variable(S8 i) { return current_result->variables[static_cast<size_t>(i)]; }

void warn_if_longer(const char *what, S8 bytes, const struct data_info &var)
{
    if (data_info_counted) return;   // the value sets the size
    if (bytes > var.size)
        warn_at(linenum, "%s of %lli bytes is longer than '%s' (%lli bytes) and runs into what follows it", what,
                static_cast<long long>(bytes), name_of(var), static_cast<long long>(var.size));
}

void report_size_too_big(S2 arg, const char *name)
{
    print_out("error: line %lli: size to big for max data!\n", line_no());
    error_arg(arg, "'%s' does not fit into data memory (%lli bytes, see -sizes)", name,
              static_cast<long long>(max_data_size));
}

// The start position p of a value line: "*" is where the variable starts, a
// number is an offset that should say the same.
S2 read_offset(const struct data_info &var, S8 &p)
{
    const U1 *arg = line_args[1];
    if (is_star(arg)) {
        p = declared_start(var);
        current_result->stars.push_back({false, p - data_header_size, data_info_ind, linenum, line_arg_start[1] + 1});
        return 0;
    }
    if (!check_number(arg)) {
        print_out("error: line %lli: offset not a number!\n", line_no());
        error_arg(1, "offset '%s' is no number; write * for where '%s' starts", arg, name_of(var));
        return 1;
    }
    const S8 offset = get_temp_int();
    p = wrap_add(offset, data_header_size);
    if (p != declared_start(var))
        warn_arg(1, "offset %lli differs from where '%s' starts (%lli); write * for it", static_cast<long long>(offset),
                 name_of(var), static_cast<long long>(declared_start(var) - data_header_size));
    return 0;
}

// Ends the value line of var, which starts at p and filled bytes: a "*"
// count becomes the elements filled, rounded up.
S2 place_variable(struct data_info &var, S8 p, S8 filled)
{
    if (data_info_counted) {
        const S8 start = declared_start(var);
        if (filled < 0 || filled > max_data_size - start) {
            report_size_too_big(-1, name_of(var));
            return 1;
        }
        var.size = (filled + var.type_size - 1) / var.type_size * var.type_size;
        var.end = start + var.size;
        data_info_counted = false;
    }
    var.offset = p;
    data_ind = var.end;
    data_info_placed = true;
    return 0;
}
} // namespace

void check_last_variable()
{
    if (data_info_ind < 0 || data_info_placed) return;
    const struct data_info &var = data_info[data_info_ind];
    const asm_variable &seen = seen_variable(data_info_ind);
    const bool list_open = value_list_open && value_list_pos != 0;
    // A variable of no bytes needs no place; an open value list leaves any
    // variable unplaced, so that the data would not cover the variables.
    if (!data_info_counted && !list_open && var.size == 0) return;
    print_out("error: line %lli: variable '%s' has no value line!\n", static_cast<long long>(seen.line), name_of(var));
    const char *why = data_info_counted && list_open ? "the value list of '%s' is not closed with ';', so its count '*' is not known"
                      : data_info_counted             ? "variable '%s' has no value line to take its count '*' from"
                      : list_open ? "the value list of '%s' is not closed with ';'; its values are not placed"
                                  : "variable '%s' has no value line; write '@, *, 0' to fill it with zeros";
    report_at(asm_severity::error, seen.line, seen.column, seen.end_column, why, name_of(var));
}

namespace {
S2 declare_variable()
{
    const U1 type = type_of_letter(line_args[0][0]);
    if (type == 0) {
        print_out("error: line %lli: unknown data type!", line_no());
        error_arg(0, "unknown data type '%s'; a declaration starts with B, W, D, Q or F", line_args[0]);
        return 1;
    }
    const bool counted = is_star(line_args[1]);
    S8 count = 0;
    if (!counted) {
        if (!check_number(line_args[1])) {
            print_out("error: line %lli: size not a number!\n", line_no());
            error_arg(1, "count '%s' is no number; write * to take it from the value line", line_args[1]);
            return 1;
        }
        count = get_temp_int();
    }
    if (data_info_ind >= max_data_info - 1) {
        print_out("error: line %lli: data info overflow!\n", line_no());
        error_arg(2, "more than %lli variables", static_cast<long long>(max_data_info));
        return 1;
    }
    if (count < 0) {
        print_out("error: line %lli: negative size!\n", line_no());
        error_arg(1, "negative count %lli", static_cast<long long>(count));
        return 1;
    }
    const S8 element = type_element_size(type);
    S8 size;
    if (__builtin_mul_overflow(count, element, &size) || size > max_data_size - data_ind) {
        report_size_too_big(1, reinterpret_cast<const char *>(line_args[2]));
        return 1;
    }
    check_last_variable();
    struct data_info &var = data_info[++data_info_ind];
    data_info_placed = false;
    data_info_counted = counted;
    var.offset = data_ind;
    var.size = size;
    var.end = data_ind + size;
    var.type_size = element;
    var.type = type;
    std::strcpy(reinterpret_cast<char *>(var.name), reinterpret_cast<const char *>(line_args[2]));
    name_index_add(data_names, data_info_ind, data_name);
    current_result->variables.push_back({reinterpret_cast<const char *>(line_args[2]), type, count, size,
                                         data_ind - data_header_size, counted, linenum, line_arg_start[2] + 1,
                                         line_arg_end[2] + 1});
    if (counted) current_result->stars.push_back({true, 0, data_info_ind, linenum, line_arg_start[1] + 1});
    return 0;
}

// Copies the bytes of a file to p: at most the variable's size of them, or,
// for a "*" count, as many as data memory holds. filled is the number copied.
S2 load_data_file(S8 p, const struct data_info &var, S8 &filled)
{
    U1 *name = line_args[2];
    remove_first_char(name);
    const char *file = reinterpret_cast<const char *>(name);
    const S8 limit = data_info_counted ? max_data_size - declared_start(var) : var.size;
    std::vector<U1> bytes;
    std::string reason = "data files are not read by this assembly";
    asm_file_read read = asm_file_read::cannot_open;
    if (current_input->read_data_file != nullptr)
        read = current_input->read_data_file(current_input->data_file_context, file, limit, bytes, reason);
    if (read == asm_file_read::cannot_open) {
        print_out("error: line %lli: can't open data file: '%s'!\n", line_no(), file);
        error_arg(2, "can't open data file '%s': %s", file, reason.c_str());
        return 1;
    }
    print_out("%s> line %lli: loading file: '%s' as data...\n", colour_reset(), line_no(), file);
    if (read == asm_file_read::cannot_read) {
        print_out("error: line %lli: can't read data file: '%s'!\n", line_no(), file);
        error_arg(2, "can't read data file '%s' to its end: %s", file, reason.c_str());
        return 1;
    }
    if (read == asm_file_read::too_long && data_info_counted) {
        report_size_too_big(2, name_of(var));
        return 1;
    }
    const S8 copied = std::min(limit, static_cast<S8>(bytes.size()));
    for (S8 i = 0; i < copied; i++) report_out_of_memory(write_data_byte(wrap_add(p, i), bytes[static_cast<size_t>(i)], 1));
    filled = copied;
    if (read != asm_file_read::too_long) return 0;
    print_out("error: line %lli: data overflow, reading data file!\n", line_no());
    warn_arg(2, "data file '%s' is longer than '%s' (%lli bytes); only its first %lli bytes are kept", file,
             name_of(var), static_cast<long long>(var.size), static_cast<long long>(var.size));
    return 0;
}

S2 single_value(struct data_info &var)
{
    S8 p;
    if (read_offset(var, p)) return 1;
    const U1 *value = line_args[2];
    S8 filled = 0;
    if (value[0] == '$') {
        if (load_data_file(p, var, filled)) return 1;
    } else if (check_number(value)) {
        if (t_var.digitstr_type == DIGITS_DOUBLE) {
            warn_if_longer("a double value", 8, var);
            report_out_of_memory(write_data_double(p, get_temp_double(), 1));
            filled = 8;
        } else {
            if (var.type != DOUBLEFLOAT) {
                warn_if_longer("a value", var.type_size, var);
                report_out_of_memory(write_data_int(p, get_temp_int(), var.type_size, 1));
            }
            filled = var.type_size;
        }
    } else {
        filled = strlen_safe(value, line_buffer_size);
        warn_if_longer("the string with its closing zero byte", filled, var);
        report_out_of_memory(write_data_string(p, value));
    }
    return place_variable(var, p, filled);
}

// Points out, once per list, values that run past the variable.
void check_list_length(const struct data_info &var)
{
    if (data_info_counted || value_list_overrun ||
        static_cast<U8>(value_list_pos - value_list_start) <= static_cast<U8>(var.size))
        return;
    value_list_overrun = true;
    warn_at(linenum, "the values of '%s' take more than its %lli bytes and run into what follows it", name_of(var),
            static_cast<long long>(var.size));
}

S2 list_values(struct data_info &var)
{
    S8 first = 1;
    if (value_list_pos == 0) {
        S8 p;
        if (read_offset(var, p)) return 1;
        value_list_pos = value_list_start = p;
        value_list_overrun = false;
        first = 2;
    }
    for (S8 i = first; i <= line_args_ind; i++) {
        const U1 *value = line_args[i];
        if (value[0] == ';') {
            value_list_open = 0;
            const S8 start = value_list_start;
            S8 filled;   // a list that wrapped around counts as too long
            if (__builtin_sub_overflow(value_list_pos, value_list_start, &filled)) filled = -1;
            value_list_pos = 0;
            return place_variable(var, start, filled);
        }
        if (!check_number(value)) {
            if (value[0] != 0) warn_arg(static_cast<S2>(i), "'%s' is no number and is skipped", value);
            continue;
        }
        if (t_var.digitstr_type == DIGITS_DOUBLE) {
            report_out_of_memory(write_data_double(value_list_pos, get_temp_double(), 1));
            value_list_pos = wrap_add(value_list_pos, 8);
        } else if (var.type != DOUBLEFLOAT) {
            report_out_of_memory(write_data_int(value_list_pos, get_temp_int(), var.type_size, 1));
            value_list_pos = wrap_add(value_list_pos, var.type_size);
        }
        check_list_length(var);
    }
    return 0;
}
} // namespace

S2 assemble_data_line(const U1 *line, bool &list_line)
{
    list_line = false;
    if (split_args(line)) return 1;
    if (line_args_ind < 2) {
        print_out("error: line %lli: too few arguments!\n", line_no());
        error_arg(0, "a data line needs three arguments: a type, a count and a name, or '@', an offset and a value");
        return 1;
    }
    if (line_args_ind >= 3) value_list_open = 1;
    if (line_args[0][0] != '@') return declare_variable();
    if (data_info_ind < 0) {
        print_out("error: line %lli: value line before any declaration!\n", line_no());
        error_arg(0, "value line before any declaration");
        return 1;
    }
    list_line = value_list_open;
    const S2 error = value_list_open ? list_values(data_info[data_info_ind]) : single_value(data_info[data_info_ind]);
    // A faulty value line is the variable's value line all the same: it is
    // not reported again as missing.
    if (error) data_info_placed = true;
    return error;
}
