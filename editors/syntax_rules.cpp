// Writes the instruction rules of the editor grammars from the opcode table,
// so that every mnemonic, and the kind of each of its operands, is known to
// the editors without a list kept by hand.
//
//   w5-syntax-rules vim|textmate TEMPLATE OUTPUT
//
// copies TEMPLATE to OUTPUT with the line "@W5_INSTRUCTION_RULES@" replaced
// by the rules in the grammar's own syntax.
#include "format/opcodes.h"

#include <array>
#include <compare>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The operand kinds of an instruction: the number of operands, then their kinds.
struct signature {
    std::array<U1, 5> kinds;
    auto operator<=>(const signature &) const = default;
    size_t size() const { return kinds[0]; }
    U1 operator[](size_t i) const { return kinds[i + 1]; }
};

// Mnemonics grouped by their operand kinds, in opcode order.
std::map<signature, std::vector<std::string>> signatures()
{
    std::map<signature, std::vector<std::string>> groups;
    for (int i = 0; i < OPCODE_COUNT; i++) {
        signature kinds{{static_cast<U1>(opcode[i].args), opcode[i].type[0], opcode[i].type[1], opcode[i].type[2],
                         opcode[i].type[3]}};
        groups[kinds].push_back(reinterpret_cast<const char *>(opcode[i].op));
    }
    return groups;
}

std::string joined(const std::vector<std::string> &names, const std::string &separator)
{
    std::string text;
    for (const auto &name : names) text += (text.empty() ? "" : separator) + name;
    return text;
}

// The operand patterns (regular expressions of both grammars) and the names
// the grammars give them.
struct operand_kind {
    const char *textmate_pattern;
    const char *vim_pattern;
    const char *scope;       // TextMate scope
    const char *vim_group;   // Vim highlight group the operand links to
};

const operand_kind &kind_of(U1 kind)
{
    static const operand_kind integer_register{"\\\\d+", "\\d\\+", "variable.language.register.integer.w5asm", "w5asmIntRegister"};
    static const operand_kind double_register{"\\\\d+", "\\d\\+", "variable.language.register.double.w5asm", "w5asmDoubleRegister"};
    static const operand_kind variable{"[A-Za-z_][\\\\w.]*", "\\h[[:alnum:]_.]*", "variable.other.w5asm", "w5asmVariable"};
    static const operand_kind number{"[-+&$]?[0-9A-F][0-9A-F.]*[QWI]?", "[-+&$]\\=[0-9A-F][0-9A-F.]*[QWI]\\=",
                                     "constant.numeric.w5asm", "w5asmNumber"};
    static const operand_kind label{":[^\\\\s,]+", ":[^[:space:],]\\+", "entity.name.label.w5asm", "w5asmLabel"};
    switch (kind) {
    case ARG_IREG: return integer_register;
    case ARG_DREG: return double_register;
    case ARG_DATA: return variable;
    case ARG_CODE: return label;
    default: return number;
    }
}

std::string textmate_rules()
{
    std::ostringstream out;
    bool first = true;
    for (const auto &[kinds, names] : signatures()) {
        out << (first ? "" : ",\n") << "        {\n          \"match\": \"^\\\\s*(" << joined(names, "|") << ")\\\\b";
        for (size_t i = 0; i < kinds.size(); i++) out << "(?:[\\\\s,]+(" << kind_of(kinds[i]).textmate_pattern << "))";
        out << "\",\n          \"captures\": {\n            \"1\": { \"name\": \"keyword.other.mnemonic.w5asm\" }";
        for (size_t i = 0; i < kinds.size(); i++)
            out << ",\n            \"" << i + 2 << "\": { \"name\": \"" << kind_of(kinds[i]).scope << "\" }";
        out << "\n          }\n        }";
        first = false;
    }
    out << "\n";
    return out.str();
}

// Vim: each group of mnemonics is a match at the start of a line (not a
// keyword: keywords win over every match, the comment's too) followed by a
// chain of operand items, one highlight group per position.
std::string vim_rules()
{
    std::ostringstream out;
    int group = 0;
    for (const auto &[kinds, names] : signatures()) {
        std::string prefix = "w5asmOp" + std::to_string(group++);
        out << "syn match w5asmMnemonic \"^[ \\t]*\\zs\\<\\(" << joined(names, "\\|") << "\\)\\>\"";
        if (kinds.size() > 0) out << " nextgroup=" << prefix << "a1";
        out << "\n";
        // An item must start where the one before it ended, so each
        // separator is an item of its own.
        for (size_t i = 0; i < kinds.size(); i++) {
            std::string position = std::to_string(i + 1);
            out << "syn match " << prefix << "a" << position << " \"[, \\t]\\+\" contained nextgroup=" << prefix << "v"
                << position << "\n";
            out << "syn match " << prefix << "v" << position << " \"" << kind_of(kinds[i]).vim_pattern << "\" contained";
            if (i + 1 < kinds.size()) out << " nextgroup=" << prefix << "a" << i + 2;
            out << "\nhi def link " << prefix << "v" << position << " " << kind_of(kinds[i]).vim_group << "\n";
        }
    }
    return out.str();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || (std::string(argv[1]) != "vim" && std::string(argv[1]) != "textmate")) {
        std::fprintf(stderr, "usage: w5-syntax-rules vim|textmate TEMPLATE OUTPUT\n");
        return 1;
    }
    std::ifstream in(argv[2]);
    if (!in) {
        std::fprintf(stderr, "w5-syntax-rules: can't read %s\n", argv[2]);
        return 1;
    }
    std::string rules = std::string(argv[1]) == "vim" ? vim_rules() : textmate_rules();
    std::ostringstream text;
    for (std::string line; std::getline(in, line);) text << (line == "@W5_INSTRUCTION_RULES@" ? rules : line + "\n");
    std::ofstream out(argv[3]);
    out << text.str();
    out.close();
    if (!out) {
        std::fprintf(stderr, "w5-syntax-rules: can't write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
