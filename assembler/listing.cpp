#include "assembler/listing.h"

#include "format/object_file.h"
#include "format/opcodes.h"
#include "lib-func/data_info.h"

#include <map>

namespace {
// The bytes of the widest instruction (opcode and two 8-byte operands and a
// register), each operand as one group of hexadecimal digits.
constexpr int bytes_width = 2 + 1 + 16 + 1 + 16 + 1 + 2;

// The bytes of the instruction at a code position.
std::string instruction_bytes(const asm_result &r, S8 position)
{
    auto code = [&r](S8 at) { return r.code[static_cast<size_t>(at - object_header_size)]; };
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", code(position));
    std::string text = hex;
    const struct opcode &op = opcode[code(position)];
    S8 at = position + 1;
    for (S2 k = 0; k < op.args; k++) {
        text += ' ';
        for (S8 i = 0; i < arg_width(op.type[k]); i++, at++) {
            std::snprintf(hex, sizeof hex, "%02X", code(at));
            text += hex;
        }
    }
    return text;
}

void print_variables(FILE *out, const asm_result &r)
{
    if (r.variables.empty()) return;
    std::fprintf(out, "\nvariables\n address       size  type     count   line  name\n");
    for (const asm_variable &v : r.variables)
        std::fprintf(out, "%8lli  %9lli  %c     %9lli  %5lli  %s\n", static_cast<long long>(v.address),
                     static_cast<long long>(v.size), data_type_letter(v.type), static_cast<long long>(v.count),
                     static_cast<long long>(v.line), v.name.c_str());
}

void print_labels(FILE *out, const asm_result &r)
{
    if (r.labels.empty()) return;
    std::fprintf(out, "\nlabels\nposition   line  name\n");
    for (const asm_label &l : r.labels)
        std::fprintf(out, "%8lli  %5lli  %s\n", static_cast<long long>(l.position), static_cast<long long>(l.line),
                     l.name.c_str());
}
} // namespace

void print_listing(FILE *out, const asm_result &r)
{
    std::map<S8, S8> label_at_line;   // line -> code position
    for (const asm_label &l : r.labels) label_at_line[l.line] = l.position;
    const std::vector<debug_line> &lines = r.debug.lines;
    size_t next = 0;

    std::fprintf(out, "\nlisting of %s\n line  position  %-*s  source\n", r.debug.source.c_str(), bytes_width, "bytes");
    for (size_t i = 0; i < r.lines.size(); i++) {
        const S8 line = static_cast<S8>(i) + 1;
        std::string where, bytes;
        if (next < lines.size() && lines[next].line == line) {
            where = std::to_string(lines[next].position);
            bytes = instruction_bytes(r, lines[next].position);
            next++;
        } else if (auto l = label_at_line.find(line); l != label_at_line.end()) {
            where = std::to_string(l->second);
        }
        char start[64];
        std::snprintf(start, sizeof start, "%5lli  %8s  ", static_cast<long long>(line), where.c_str());
        bytes.resize(bytes_width, ' ');
        std::string text = start + bytes + "  " + r.lines[i];
        text.erase(text.find_last_not_of(' ') + 1);
        std::fprintf(out, "%s\n", text.c_str());
    }
    print_variables(out, r);
    print_labels(out, r);
}
