#include "disassembler/source_writer.h"

#include "lib-func/data_info.h"
#include "format/opcodes.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {
constexpr int values_per_line = 48;

char type_letter(U1 type)
{
    switch (type) {
    case BYTE: return 'B';
    case WORD: return 'W';
    case DOUBLEWORD: return 'D';
    case QUADWORD: return 'Q';
    default: return 'F';
    }
}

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

// Declaration and value lines of one variable; the list ends with ";" and
// omits trailing zero elements, which the zero-filled buffer already holds.
void write_variable(const object_variable &v, size_t index, FILE *out, bool &exact)
{
    S8 width = type_element_size(v.type);
    size_t count = static_cast<size_t>(v.size / width);
    std::fprintf(out, "%c, %zu, v%zu\n", type_letter(v.type), count, index);
    if (count == 0) return;
    size_t used = count;
    while (used > 0) {
        bool zero = true;
        for (S8 b = 0; b < width; b++) zero = zero && v.bytes[(used - 1) * static_cast<size_t>(width) + static_cast<size_t>(b)] == 0;
        if (!zero) break;
        used--;
    }
    std::fprintf(out, "@, %lli", static_cast<long long>(v.address));
    if (used == 0) std::fprintf(out, ", 0");
    for (size_t i = 0; i < used; i++) {
        if (i > 0 && i % values_per_line == 0) std::fprintf(out, "\n@");
        std::fprintf(out, ", %s", element_text(v, i, exact).c_str());
    }
    std::fprintf(out, ", ;\n");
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

bool write_source(const object_file &object, FILE *out)
{
    const std::vector<U1> &code = object.code;
    const S8 code_size = static_cast<S8>(code.size());

    std::set<S8> starts;
    for (S8 p = 16; p < code_size; p += instruction_length[code[static_cast<size_t>(p)]]) starts.insert(p);
    starts.insert(code_size);

    std::map<S8, size_t> variable_at;
    for (size_t i = object.variables.size(); i-- > 0;) variable_at[object.variables[i].address] = i;

    // Label targets, checked before anything is printed.
    std::set<S8> labels;
    for (S8 p : starts) {
        if (p == code_size) break;
        const struct opcode &o = opcode[code[static_cast<size_t>(p)]];
        S8 at = p + 1;
        for (int j = 0; j < o.args; j++) {
            S8 value = operand_value(code, at, o.type[j]);
            if (o.type[j] == ARG_CODE) {
                if (!starts.count(value)) return fail_at(p, "jumps to a position that starts no instruction:", value);
                labels.insert(value);
            }
            if (o.type[j] == ARG_DATA && !variable_at.count(value))
                return fail_at(p, "names a data address where no variable starts:", value);
            at += arg_width(o.type[j]);
        }
    }

    bool exact = true;
    std::fprintf(out, ".data\n");
    for (size_t i = 0; i < object.variables.size(); i++) write_variable(object.variables[i], i, out, exact);
    std::fprintf(out, ".dend\n.code\n");
    for (S8 p : starts) {
        if (labels.count(p)) std::fprintf(out, ":L%lli\n", static_cast<long long>(p));
        if (p == code_size) break;
        const struct opcode &o = opcode[code[static_cast<size_t>(p)]];
        std::fprintf(out, "%s", reinterpret_cast<const char *>(o.op));
        S8 at = p + 1;
        for (int j = 0; j < o.args; j++) {
            S8 value = operand_value(code, at, o.type[j]);
            switch (o.type[j]) {
            case ARG_CODE: std::fprintf(out, ", :L%lli", static_cast<long long>(value)); break;
            case ARG_DATA: std::fprintf(out, ", v%zu", variable_at[value]); break;
            default: std::fprintf(out, ", %lli", static_cast<long long>(value)); break;
            }
            at += arg_width(o.type[j]);
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, ".cend\n");
    return exact;
}
