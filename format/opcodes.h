// The instruction set: one list from which the opcode table, the instruction
// lengths, the VM's handler table, the loader's walk, the assembler and the
// disassembler are derived.
#ifndef W5_OPCODES_H
#define W5_OPCODES_H

#include "w5types.h"


// Argument kinds.
enum : U1 {
    ARG_NONE = 0,
    ARG_IREG = 1,   // integer register, 1 byte
    ARG_DREG = 2,   // double register, 1 byte
    ARG_DATA = 3,   // data address, 8 bytes
    ARG_OFFS = 4,   // offset, 8 bytes
    ARG_CODE = 5,   // code address (label), 8 bytes
    ARG_BYTE = 6,   // byte value, 1 byte
};

// X(number, mnemonic, args, kind1, kind2, kind3, kind4, label): the kinds
// name the ARG_ constants above; label is the number of the argument whose
// label the VM resolves before the run (jumps and calls), 0 for none.
#define W5_OPCODE_LIST(X)                          \
    X(0, pushb, 3, IREG, IREG, IREG, NONE, 0)      \
    X(1, pushw, 3, IREG, IREG, IREG, NONE, 0)      \
    X(2, pushdw, 3, IREG, IREG, IREG, NONE, 0)     \
    X(3, pushqw, 3, IREG, IREG, IREG, NONE, 0)     \
    X(4, pushd, 3, IREG, IREG, DREG, NONE, 0)      \
    X(5, pullb, 3, IREG, IREG, IREG, NONE, 0)      \
    X(6, pullw, 3, IREG, IREG, IREG, NONE, 0)      \
    X(7, pulldw, 3, IREG, IREG, IREG, NONE, 0)     \
    X(8, pullqw, 3, IREG, IREG, IREG, NONE, 0)     \
    X(9, pulld, 3, DREG, IREG, IREG, NONE, 0)      \
    X(10, addi, 3, IREG, IREG, IREG, NONE, 0)      \
    X(11, subi, 3, IREG, IREG, IREG, NONE, 0)      \
    X(12, muli, 3, IREG, IREG, IREG, NONE, 0)      \
    X(13, divi, 3, IREG, IREG, IREG, NONE, 0)      \
    X(14, addd, 3, DREG, DREG, DREG, NONE, 0)      \
    X(15, subd, 3, DREG, DREG, DREG, NONE, 0)      \
    X(16, muld, 3, DREG, DREG, DREG, NONE, 0)      \
    X(17, divd, 3, DREG, DREG, DREG, NONE, 0)      \
    X(18, smuli, 3, IREG, IREG, IREG, NONE, 0)     \
    X(19, sdivi, 3, IREG, IREG, IREG, NONE, 0)     \
    X(20, andi, 3, IREG, IREG, IREG, NONE, 0)      \
    X(21, ori, 3, IREG, IREG, IREG, NONE, 0)       \
    X(22, bandi, 3, IREG, IREG, IREG, NONE, 0)     \
    X(23, bori, 3, IREG, IREG, IREG, NONE, 0)      \
    X(24, bxori, 3, IREG, IREG, IREG, NONE, 0)     \
    X(25, modi, 3, IREG, IREG, IREG, NONE, 0)      \
    X(26, eqi, 3, IREG, IREG, IREG, NONE, 0)       \
    X(27, neqi, 3, IREG, IREG, IREG, NONE, 0)      \
    X(28, gri, 3, IREG, IREG, IREG, NONE, 0)       \
    X(29, lsi, 3, IREG, IREG, IREG, NONE, 0)       \
    X(30, greqi, 3, IREG, IREG, IREG, NONE, 0)     \
    X(31, lseqi, 3, IREG, IREG, IREG, NONE, 0)     \
    X(32, eqd, 3, DREG, DREG, IREG, NONE, 0)       \
    X(33, neqd, 3, DREG, DREG, IREG, NONE, 0)      \
    X(34, grd, 3, DREG, DREG, IREG, NONE, 0)       \
    X(35, lsd, 3, DREG, DREG, IREG, NONE, 0)       \
    X(36, greqd, 3, DREG, DREG, IREG, NONE, 0)     \
    X(37, lseqd, 3, DREG, DREG, IREG, NONE, 0)     \
    X(38, jmp, 1, CODE, NONE, NONE, NONE, 1)       \
    X(39, jmpi, 2, IREG, CODE, NONE, NONE, 2)      \
    X(40, stpushb, 1, IREG, NONE, NONE, NONE, 0)   \
    X(41, stpopb, 1, IREG, NONE, NONE, NONE, 0)    \
    X(42, stpushi, 1, IREG, NONE, NONE, NONE, 0)   \
    X(43, stpopi, 1, IREG, NONE, NONE, NONE, 0)    \
    X(44, stpushd, 1, DREG, NONE, NONE, NONE, 0)   \
    X(45, stpopd, 1, DREG, NONE, NONE, NONE, 0)    \
    X(46, loada, 3, DATA, OFFS, IREG, NONE, 0)     \
    X(47, loadd, 3, DATA, OFFS, DREG, NONE, 0)     \
    X(48, intr0, 4, BYTE, BYTE, BYTE, BYTE, 0)     \
    X(49, intr1, 4, BYTE, BYTE, BYTE, BYTE, 0)     \
    X(50, inclsijmpi, 3, IREG, IREG, CODE, NONE, 3)\
    X(51, decgrijmpi, 3, IREG, IREG, CODE, NONE, 3)\
    X(52, movi, 2, IREG, IREG, NONE, NONE, 0)      \
    X(53, movd, 2, DREG, DREG, NONE, NONE, 0)      \
    X(54, loadl, 2, CODE, IREG, NONE, NONE, 0)     \
    X(55, jmpa, 1, IREG, NONE, NONE, NONE, 0)      \
    X(56, jsr, 1, CODE, NONE, NONE, NONE, 1)       \
    X(57, jsra, 1, IREG, NONE, NONE, NONE, 0)      \
    X(58, rts, 0, NONE, NONE, NONE, NONE, 0)       \
    X(59, load, 3, DATA, OFFS, IREG, NONE, 0)      \
    X(60, noti, 2, IREG, IREG, NONE, NONE, 0)

// Opcode numbers by mnemonic: OP_pushb, OP_jmp, ...
enum : U1 {
#define W5_OPCODE_ENUM(num, name, args, k1, k2, k3, k4, label) OP_##name = num,
    W5_OPCODE_LIST(W5_OPCODE_ENUM)
#undef W5_OPCODE_ENUM
};

constexpr int OPCODE_COUNT = 61;
#define W5_OPCODE_ONE(num, name, args, k1, k2, k3, k4, label) +1
static_assert(OPCODE_COUNT == 0 W5_OPCODE_LIST(W5_OPCODE_ONE), "OPCODE_COUNT must be the number of rows");
#undef W5_OPCODE_ONE

struct opcode {
    U1 op[16];
    S2 args;
    U1 type[4];
};

// The opcode table, indexed by opcode number (the record and the table share
// their name; refer to the record as struct opcode).
extern const struct opcode opcode[OPCODE_COUNT];

// Width in bytes of an argument of the given kind (0 for ARG_NONE).
constexpr S8 arg_width(U1 kind)
{
    return kind == ARG_DATA || kind == ARG_OFFS || kind == ARG_CODE ? 8 : kind == ARG_NONE ? 0 : 1;
}

// Instruction length by opcode number, opcode byte included; 0 for numbers
// without an opcode (61 to 255).
struct instruction_lengths {
    U1 len[256] = {};
    constexpr instruction_lengths()
    {
#define W5_OPCODE_LEN(num, name, args, k1, k2, k3, k4, label) \
    len[num] = static_cast<U1>(1 + arg_width(ARG_##k1) + arg_width(ARG_##k2) + arg_width(ARG_##k3) + arg_width(ARG_##k4));
        W5_OPCODE_LIST(W5_OPCODE_LEN)
#undef W5_OPCODE_LEN
    }
    constexpr U1 operator[](U1 n) const { return len[n]; }
};
inline constexpr instruction_lengths instruction_length;

// Offsets of the arguments from the opcode byte, by opcode number and
// argument number (from 1).
struct instruction_operands {
    U1 at[256][5] = {};
    constexpr instruction_operands()
    {
#define W5_OPCODE_OPERANDS(num, name, args, k1, k2, k3, k4, label)                                        \
    at[num][1] = 1;                                                                                \
    at[num][2] = static_cast<U1>(1 + arg_width(ARG_##k1));                                         \
    at[num][3] = static_cast<U1>(1 + arg_width(ARG_##k1) + arg_width(ARG_##k2));                   \
    at[num][4] = static_cast<U1>(1 + arg_width(ARG_##k1) + arg_width(ARG_##k2) + arg_width(ARG_##k3));
        W5_OPCODE_LIST(W5_OPCODE_OPERANDS)
#undef W5_OPCODE_OPERANDS
    }
};
inline constexpr instruction_operands instruction_operand;

// The same as compile-time constants, for code that names its opcode.
consteval S8 length_of(U1 n) { return instruction_length[n]; }
consteval S8 operand_at(U1 n, int k) { return instruction_operand.at[n][k]; }

// Offset of the label field of the instructions that jump or call to a label
// (jmp, jmpi, jsr, inclsijmpi, decgrijmpi); 0 for the others.
constexpr S8 label_field(U1 op)
{
    switch (op) {
#define W5_OPCODE_LABEL(num, name, args, k1, k2, k3, k4, label) \
    case num: return label == 0 ? 0 : operand_at(num, label);
        W5_OPCODE_LIST(W5_OPCODE_LABEL)
#undef W5_OPCODE_LABEL
    default: return 0;
    }
}

// Opcode number of a mnemonic, or -1 when there is none.
int find_opcode(const char *mnemonic);

#endif
