/*
 * Turns declarations into data_info entries and value lines into bytes in the data buffer. A
 * declaration reserves nothing by itself: it notes data_ind as the start, and the value line after
 * it fills the last declared variable and moves data_ind to its end. A list of values may run over
 * several lines; value_list_open and value_list_pos carry it from one call to the next until a ";"
 * closes it.
 */
#include "assembler/data_section.h"

#include "assembler/asm_state.h"
#include "assembler/data_write.h"
#include "assembler/diagnostics.h"
#include "assembler/tokenizer.h"
#include "lib-func/string.h"

#include <cstdio>
#include <cstring>

namespace {
const U1 *data_name(S8 i) { return data_info[i].name; }

// Just prints; the callers carry on after a refused write.
void report_out_of_memory(S2 failed)
{
    if (failed) std::printf("error: line %lli: out of data memory!\n", line_no());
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

const char *name_of(const struct data_info &var) { return reinterpret_cast<const char *>(var.name); }

// Data position where a variable starts: where it was declared.
S8 declared_start(const struct data_info &var) { return var.end - var.size; }

// The write that follows is not shortened: it goes ahead as long as the data buffer has room.
void warn_if_longer(const char *what, S8 bytes, const struct data_info &var)
{
    if (bytes > var.size)
        warn_at(linenum, "%s of %lli bytes is longer than '%s' (%lli bytes) and runs into what follows it", what,
                static_cast<long long>(bytes), name_of(var), static_cast<long long>(var.size));
}

// The start position p of a value line: "*" is where the variable starts, a
// number is an offset that should say the same.
S2 read_offset(const struct data_info &var, S8 &p)
{
    const U1 *arg = line_args[1];
    // A lone star is the form meant here; anything longer must be a number.
    if (arg[0] == '*' && arg[1] == 0) {
        p = declared_start(var);
        return 0;
    }
    if (!check_number(arg)) {
        std::printf("error: line %lli: offset not a number!\n", line_no());
        return 1;
    }
    const S8 offset = get_temp_int();
    // Source offsets count from behind the size field, so 0 is position data_header_size. The sum
    // may wrap to a negative position, which the writers refuse.
    p = wrap_add(offset, data_header_size);
    // A differing number is still used as given.
    if (p != declared_start(var))
        warn_at(linenum, "offset %lli differs from where '%s' starts (%lli); write * for it", static_cast<long long>(offset),
                name_of(var), static_cast<long long>(declared_start(var) - data_header_size));
    return 0;
}
} // namespace

void check_last_variable()
{
    // Nothing to say before the first declaration or once a value line has been taken.
    if (data_info_ind < 0 || data_info_placed) return;
    const struct data_info &var = data_info[data_info_ind];
    if (var.size == 0) return;   // takes no room, so needs no place
    // The declaration's own line, since linenum has moved on by now.
    const S8 line = data_info_line[data_info_ind];
    // A position of 0 means that no list has been started, even when value_list_open is set.
    if (value_list_open && value_list_pos != 0)
        warn_at(line, "the value list of '%s' is not closed with ';'", name_of(var));
    else
        warn_at(line, "variable '%s' gets no value line, so it has no place of its own in data memory", name_of(var));
}

namespace {
// The checks come before the first change to the tables, so a refused declaration leaves them as
// they were. "Q, 2, pair" has a count of 2 and 8-byte elements, which makes size 16 and end
// data_ind + 16.
S2 declare_variable()
{
    const U1 type = type_of_letter(line_args[0][0]);
    if (type == 0) {
        std::printf("error: line %lli: unknown data type!", line_no());
        return 1;
    }
    if (!check_number(line_args[1])) {
        std::printf("error: line %lli: size not a number!\n", line_no());
        return 1;
    }
    const S8 count = get_temp_int();
    // data_info_ind is the last used entry, so at max_data_info - 1 the table is full.
    if (data_info_ind >= max_data_info - 1) {
        std::printf("error: line %lli: data info overflow!\n", line_no());
        return 1;
    }
    if (count < 0) {
        std::printf("error: line %lli: negative size!\n", line_no());
        return 1;
    }
    const S8 element = type_element_size(type);
    S8 size;
    // The product is checked for overflow before it is compared, and comparing with the room left
    // avoids a sum that could overflow.
    if (__builtin_mul_overflow(count, element, &size) || size > max_data_size - data_ind) {
        std::printf("error: line %lli: size to big for max data!\n", line_no());
        return 1;
    }
    // Must run before data_info_ind moves, because it looks at the previous variable.
    check_last_variable();
    struct data_info &var = data_info[++data_info_ind];
    data_info_line[data_info_ind] = linenum;
    data_info_placed = false;
    // Provisional: a value line sets it again. data_ind stays put, so a second declaration without
    // a value line between them starts at the same place.
    var.offset = data_ind;
    var.size = size;
    // declared_start works back from end and size, so these two must not change when a value line
    // moves offset.
    var.end = data_ind + size;
    var.type_size = element;
    var.type = type;
    std::strcpy(reinterpret_cast<char *>(var.name), reinterpret_cast<const char *>(line_args[2]));
    // The index reads names through data_name, so the name has to be in the entry first.
    name_index_add(data_names, data_info_ind, data_name);
    return 0;
}

// Copies at most the variable's size of bytes of a file to p.
S2 load_data_file(S8 p, const struct data_info &var)
{
    U1 *name = line_args[2];
    // Drops the "$" in place, which leaves the file name for opening and for the messages.
    remove_first_char(name);
    FILE *f = std::fopen(reinterpret_cast<const char *>(name), "rb");
    if (f == nullptr) {
        std::printf("error: line %lli: can't open data file: '%s'!\n", line_no(), name);
        return 1;
    }
    std::printf("%s> line %lli: loading file: '%s' as data...\n", colour_reset(), line_no(), name);
    for (S8 copied = 0;; copied++) {
        int c = std::getc(f);
        if (c == EOF) break;
        // Tested after a byte was read, so a file of exactly var.size bytes ends without the
        // message. A longer one is cut there, and the line still succeeds.
        if (copied == var.size) {
            std::printf("error: line %lli: data overflow, reading data file!\n", line_no());
            break;
        }
        report_out_of_memory(write_data_byte(wrap_add(p, copied), c, 1));
    }
    std::fclose(f);
    return 0;
}

S2 single_value(struct data_info &var)
{
    S8 p;
    if (read_offset(var, p)) return 1;
    const U1 *value = line_args[2];
    if (value[0] == '$') {
        if (load_data_file(p, var)) return 1;
    } else if (check_number(value)) {
        // A number written as a double takes 8 bytes whatever the variable's type, hence the
        // warning for smaller variables.
        if (t_var.digitstr_type == DIGITS_DOUBLE) {
            warn_if_longer("a double value", 8, var);
            report_out_of_memory(write_data_double(p, get_temp_double(), var.size));
        } else if (var.type != DOUBLEFLOAT) {
            warn_if_longer("a value", var.type_size, var);
            report_out_of_memory(write_data_int(p, get_temp_int(), var.type_size, var.size));
        }
    } else {
        // The length counts the first character, which is not stored, and so equals the bytes
        // stored with the closing zero.
        warn_if_longer("the string with its closing zero byte", strlen_safe(value, line_buffer_size), var);
        report_out_of_memory(write_data_string(p, value));
    }
    // Code operands use offset, so they follow a value placed elsewhere. The next variable starts
    // at the declared end, however many bytes were written.
    var.offset = p;
    data_ind = var.end;
    data_info_placed = true;
    return 0;
}

// Points out, once per list, values that run past the variable.
void check_list_length(const struct data_info &var)
{
    // As unsigned numbers, a negative distance after wrapping also counts as too long.
    if (value_list_overrun || static_cast<U8>(value_list_pos - value_list_start) <= static_cast<U8>(var.size)) return;
    value_list_overrun = true;
    warn_at(linenum, "the values of '%s' take more than its %lli bytes and run into what follows it", name_of(var),
            static_cast<long long>(var.size));
}

S2 list_values(struct data_info &var)
{
    // Argument 0 is the "@". The line that starts a list has its offset at 1 and values from 2; a
    // continuing line has values from 1.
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
        // The rest of the line is ignored. Setting the position back to 0 makes the next list read
        // its own offset.
        if (value[0] == ';') {
            value_list_open = 0;
            var.offset = value_list_start;
            data_ind = var.end;
            value_list_pos = 0;
            data_info_placed = true;
            break;
        }
        if (!check_number(value)) {
            // Empty arguments are passed over silently; neither kind moves the position.
            if (value[0] != 0) warn_at(linenum, "'%s' is no number and is skipped", value);
            continue;
        }
        if (t_var.digitstr_type == DIGITS_DOUBLE) {
            report_out_of_memory(write_data_double(value_list_pos, get_temp_double(), 1));
            value_list_pos = wrap_add(value_list_pos, 8);
        } else if (var.type != DOUBLEFLOAT) {
            report_out_of_memory(write_data_int(value_list_pos, get_temp_int(), var.type_size, 1));
            // The position moves even if the write was refused. In a Q list "5, 6" the second
            // value lies 8 bytes behind the first and the list ends at 16, which a variable of
            // size 16 just holds.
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
        std::printf("error: line %lli: too few arguments!\n", line_no());
        return 1;
    }
    // A fourth part on the line opens a list: "@, *, 5" is a single value, "@, *, 5, 6, ;" a list.
    // The flag stays set until the ";", so shorter continuing lines also reach list_values.
    if (line_args_ind >= 3) value_list_open = 1;
    if (line_args[0][0] != '@') return declare_variable();
    if (data_info_ind < 0) {
        std::printf("error: line %lli: value line before any declaration!\n", line_no());
        return 1;
    }
    if (!value_list_open) return single_value(data_info[data_info_ind]);
    // Set before the values are read, so it also holds for the line that closes the list.
    list_line = true;
    return list_values(data_info[data_info_ind]);
}
