#include "disassembler/source_writer.h"

#include "disassembler/source_names.h"

#include "format/data_types.h"
#include "format/object_file.h"
#include "format/code.h"
#include "format/opcodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {
constexpr size_t values_per_line = 48;

// A double as a number of the language: one decimal point, exponent with "E".
std::string double_text(F8 d, size_t index, bool &exact)
{
    if (std::isnan(d)) {
        exact = false;
        std::fprintf(stderr, "w5dis: warning: NaN in element %zu cannot be written as source, 0.0 written\n", index);
        return "0.0";
    }
    if (std::isinf(d)) return d > 0 ? "1.0E999" : "-1.0E999";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.16E", d);
    return buf;
}

// Element i of a variable as source text.
std::string element_text(const object_variable &v, size_t i, bool &exact)
{
    S8 width = type_element_size(v.type);
    S8 raw = read_big_endian(&v.bytes[i * static_cast<size_t>(width)], static_cast<int>(width));
    if (v.type == DOUBLEFLOAT) {
        F8 d;
        std::memcpy(&d, &raw, 8);
        return double_text(d, i, exact);
    }
    return std::to_string(raw);
}

// The longest line the assembler reads as one, its line end included.
constexpr size_t longest_line = 510;

// The value line that stores a byte variable as a quoted string (its
// characters, a zero byte, zeros to its end), or "" when no quoted argument
// gives exactly these bytes.
std::string string_value_line(const object_variable &v)
{
    if (v.type != BYTE) return "";
    const size_t length = static_cast<size_t>(std::find(v.bytes.begin(), v.bytes.end(), 0) - v.bytes.begin());
    if (length == 0 || length == v.bytes.size()) return "";
    if (std::any_of(v.bytes.begin() + static_cast<std::ptrdiff_t>(length), v.bytes.end(), [](U1 b) { return b != 0; }))
        return "";
    std::string text, escaped;
    for (size_t i = 0; i < length; i++) {
        const U1 c = v.bytes[i];
        if (c < ' ' || c > '~') return "";
        text += static_cast<char>(c);
        escaped += c == '"' ? std::string("@@q") : std::string(1, static_cast<char>(c));
    }
    // What the assembler makes of the quoted text must be the text itself.
    std::string read;
    for (size_t i = 0; i < escaped.size();) {
        if (escaped.compare(i, 3, "@@q") == 0 || escaped.compare(i, 3, "@@c") == 0) {
            read += escaped[i + 2] == 'q' ? '"' : ',';
            i += 3;
        } else {
            read += escaped[i++];
        }
    }
    std::string line = "@, " + std::to_string(v.address) + ", \"" + escaped + "\"";
    if (read != text || line.find("//") != std::string::npos || line.size() + 1 > longest_line) return "";
    return line;
}

// Declaration and value lines of one variable; the list ends with ";" and
// omits trailing zero elements, which the zero-filled buffer already holds.
void write_variable(const object_variable &v, const std::string &name, bool strings, FILE *out, bool &exact)
{
    S8 width = type_element_size(v.type);
    size_t count = static_cast<size_t>(v.size / width);
    std::fprintf(out, "%c, %zu, %s\n", data_type_letter(v.type), count, name.c_str());
    if (count == 0) return;
    if (strings) {
        std::string line = string_value_line(v);
        if (!line.empty()) {
            std::fprintf(out, "%s\n", line.c_str());
            return;
        }
    }
    size_t used = count;
    while (used > 0) {
        bool zero = true;
        for (S8 b = 0; b < width; b++) zero = zero && v.bytes[(used - 1) * static_cast<size_t>(width) + static_cast<size_t>(b)] == 0;
        if (!zero) break;
        used--;
    }
    // At most values_per_line values a line, and no line longer than the
    // assembler reads as one: a value that would not fit, with the closing
    // ", ;" after it, starts the next line.
    std::string line = "@, ";
    line += std::to_string(v.address);
    if (used == 0) line += ", 0";
    for (size_t i = 0, on_line = 0; i < used; i++, on_line++) {
        std::string value = ", ";
        value += element_text(v, i, exact);
        if (on_line == values_per_line || line.size() + value.size() + std::strlen(", ;\n") > longest_line) {
            std::fprintf(out, "%s\n", line.c_str());
            line.assign(1, '@');
            on_line = 0;
        }
        line += value;
    }
    std::fprintf(out, "%s, ;\n", line.c_str());
}

// The operand of the given kind at code position at: one byte, or 8 big-endian bytes.
S8 operand_value(const std::vector<U1> &code, S8 at, U1 kind)
{
    const U1 *p = &code[static_cast<size_t>(at)];
    return arg_width(kind) == 8 ? read_big_endian(p, 8) : *p;
}

bool fail_at(S8 pos, const char *what, S8 value)
{
    std::printf("ERROR: instruction at %lli: %s %lli!\n", static_cast<long long>(pos), what, static_cast<long long>(value));
    return false;
}
} // namespace

bool write_source(const object_file &object, const debug_symbols *debug, bool lines, FILE *out)
{
    const std::vector<U1> &code = object.code;
    const S8 code_size = static_cast<S8>(code.size());

    // One bit per code byte, and the targets once each: memory in proportion to the code.
    std::vector<bool> is_start(static_cast<size_t>(code_size) + 1);
    for (S8 p : code_walk(code.data(), code_size)) is_start[static_cast<size_t>(p)] = true;
    is_start[static_cast<size_t>(code_size)] = true;
    auto starts_at = [&](S8 p) { return p >= 0 && p <= code_size && is_start[static_cast<size_t>(p)]; };

    std::map<S8, size_t> variable_at;
    for (size_t i = object.variables.size(); i-- > 0;) variable_at[object.variables[i].address] = i;

    // Label targets, checked before anything is printed.
    std::vector<S8> labels;
    for (S8 p : code_walk(code.data(), code_size)) {
        const struct opcode &o = opcode[code[static_cast<size_t>(p)]];
        S8 at = p + 1;
        for (int j = 0; j < o.args; j++) {
            S8 value = operand_value(code, at, o.type[j]);
            if (o.type[j] == ARG_CODE) {
                if (!starts_at(value)) return fail_at(p, "jumps to a position that starts no instruction:", value);
                labels.push_back(value);
            }
            if (o.type[j] == ARG_DATA && !variable_at.count(value))
                return fail_at(p, "names a data address where no variable starts:", value);
            at += arg_width(o.type[j]);
        }
    }

    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    const source_names names = name_source(object, labels, is_start, debug);
    // A comment names the source line where the numbering of the lines
    // that follow does not go on by one.
    S8 next_line = 0;
    auto mark_line = [&](S8 line, S8 lines_taken) {
        if (lines && line > 0 && line != next_line) std::fprintf(out, "// line %lli\n", static_cast<long long>(line));
        if (line > 0) next_line = line + lines_taken;
    };

    bool exact = true;
    if (lines && !names.source.empty() && names.source.find_first_of("\r\n") == std::string::npos)
        std::fprintf(out, "// %s\n", names.source.c_str());
    std::fprintf(out, ".data\n");
    for (size_t i = 0; i < object.variables.size(); i++) {
        mark_line(names.variable_lines[i], object.variables[i].size > 0 ? 2 : 1);
        write_variable(object.variables[i], names.variables[i], debug != nullptr, out, exact);
    }
    std::fprintf(out, ".dend\n.code\n");
    auto write_labels_at = [&](S8 p) {
        if (auto l = names.labels.find(p); l != names.labels.end()) {
            for (const named_label &label : l->second) {
                mark_line(label.line, 1);
                std::fprintf(out, "%s\n", label.name.c_str());
            }
        }
    };
    for (S8 p : code_walk(code.data(), code_size)) {
        write_labels_at(p);
        if (debug != nullptr)
            if (S8 line = source_line_of(*debug, p)) mark_line(line, 1);
        const struct opcode &o = opcode[code[static_cast<size_t>(p)]];
        std::fprintf(out, "%s", reinterpret_cast<const char *>(o.op));
        S8 at = p + 1;
        for (int j = 0; j < o.args; j++) {
            S8 value = operand_value(code, at, o.type[j]);
            switch (o.type[j]) {
            case ARG_CODE: std::fprintf(out, ", %s", names.labels.at(value).front().name.c_str()); break;
            case ARG_DATA: std::fprintf(out, ", %s", names.variables[variable_at[value]].c_str()); break;
            default: std::fprintf(out, ", %lli", static_cast<long long>(value)); break;
            }
            at += arg_width(o.type[j]);
        }
        std::fprintf(out, "\n");
    }
    write_labels_at(code_size);
    std::fprintf(out, ".cend\n");
    return exact;
}
