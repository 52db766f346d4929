/*
 * Joins the kept source lines with the line table, the label table and the code buffer, and prints
 * them as columns. Lines are kept in reading order, so an index plus one is the line number.
 * print_listing has to run after write_code_labels, or operands would show label indices, and
 * before free_memory, because it reads the code buffer.
 */
#include "assembler/listing.h"

#include "assembler/asm_state.h"
#include "assembler/debug_record.h"
#include "assembler/diagnostics.h"
#include "format/opcodes.h"
#include "lib-func/data_info.h"

#include <map>

bool listing_wanted;
std::vector<std::string> listing_lines;

namespace {
// The bytes of the widest instruction (opcode and two 8-byte operands and a
// register), each operand as one group of hexadecimal digits.
constexpr int bytes_width = 2 + 1 + 16 + 1 + 16 + 1 + 2;

std::string instruction_bytes(S8 position)
{
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", code[position]);
    std::string text = hex;
    const struct opcode &op = opcode[code[position]];
    S8 at = position + 1;
    // Operand bytes appear in the order they have in memory. Three one-byte operands give 2 + 3 *
    // 3 = 11 characters.
    for (S2 k = 0; k < op.args; k++) {
        text += ' ';
        for (S8 i = 0; i < arg_width(op.type[k]); i++, at++) {
            std::snprintf(hex, sizeof hex, "%02X", code[at]);
            text += hex;
        }
    }
    return text;
}

void print_variables(FILE *out)
{
    if (data_info_ind < 0) return;
    std::fprintf(out, "\nvariables\n address       size  type     count   line  name\n");
    for (S8 i = 0; i <= data_info_ind; i++) {
        const struct data_info &v = data_info[i];
        std::fprintf(out, "%8lli  %9lli  %c     %9lli  %5lli  %s\n", static_cast<long long>(v.offset - data_header_size),
                     static_cast<long long>(v.size), data_type_letter(v.type), static_cast<long long>(v.size / v.type_size),
                     static_cast<long long>(data_info_line[i]), v.name);
    }
}

void print_labels(FILE *out)
{
    if (label_ind < 0) return;
    std::fprintf(out, "\nlabels\nposition   line  name\n");
    for (S8 i = 0; i <= label_ind; i++)
        std::fprintf(out, "%8lli  %5lli  %s\n", static_cast<long long>(labels[i].pos),
                     static_cast<long long>(labels[i].line), labels[i].name);
}
} // namespace

void keep_listing_line(const U1 *line)
{
    std::string text(reinterpret_cast<const char *>(line));
    // The last line of a source may lack a line end, so it is removed only when present.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    listing_lines.push_back(std::move(text));
}

void print_listing(FILE *out)
{
    std::map<S8, S8> label_at_line;   // line -> code position
    for (S8 i = 0; i <= label_ind; i++) label_at_line[labels[i].line] = labels[i].pos;
    const std::vector<debug_line> &lines = assembled_debug_info.lines;
    size_t next = 0;

    std::fprintf(out, "\nlisting of %s\n line  position  %-*s  source\n", source_file_name.c_str(), bytes_width, "bytes");
    for (size_t i = 0; i < listing_lines.size(); i++) {
        const S8 line = static_cast<S8>(i) + 1;
        std::string where, bytes;
        // One cursor is enough because the line table is in source order. It moves only on a
        // match, so it relies on no more than one instruction for each source line.
        if (next < lines.size() && lines[next].line == line) {
            where = std::to_string(lines[next].position);
            bytes = instruction_bytes(lines[next].position);
            next++;
        } else if (auto l = label_at_line.find(line); l != label_at_line.end()) {
            where = std::to_string(l->second);
        }
        // A 64-bit number takes at most 20 characters, so both columns and their spaces need 44
        // and a null.
        char start[64];
        std::snprintf(start, sizeof start, "%5lli  %8s  ", static_cast<long long>(line), where.c_str());
        // Pads to 39 characters, so the source column lines up on rows without bytes too.
        bytes.resize(bytes_width, ' ');
        std::string text = start + bytes + "  " + listing_lines[i];
        text.erase(text.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", text.c_str());
    }
    print_variables(out);
    print_labels(out);
}
