// The instruction set: one list from which the opcode table, the instruction
// lengths, the operand offsets, what each instruction writes and does, the
// VM's handler table and native-code dispatch, the loader's walk, the
// assembler, the disassembler, the trace, the debugger's watch and backtrace
// and the editor grammars are derived.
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

// What an instruction does besides writing its register operand: the debugger
// watches data memory at stores and services and the stack at pushes, and
// finds the call before a return position; the native-code compiler's loop
// depths pair calls with returns.
enum instruction_effect : U1 {
    EFFECT_NONE,     // registers only
    EFFECT_STORE,    // writes data memory at an address it computes
    EFFECT_LOAD,     // reads data memory
    EFFECT_PUSH,     // writes the stack
    EFFECT_POP,      // reads the stack
    EFFECT_JUMP,     // may go on elsewhere than at the next instruction
    EFFECT_CALL,     // jumps and pushes a return position
    EFFECT_RETURN,   // jumps to the return position it pops
    EFFECT_SERVICE,  // calls a service (format/services.h), which may change any memory
};

// X(number, mnemonic, args, kind1, kind2, kind3, kind4, label, written, effect, description):
// the kinds name the ARG_ constants above; label is the number of the
// argument whose label the VM resolves before the run (jumps and calls), 0
// for none; written is the number of the register argument the instruction
// always writes (its kind tells integer or double), 0 for none; effect names
// an EFFECT_ constant; the description names the operands x, y, z in their
// order (var, off and lab by their kind, n, a, b, c for a service call).
#define W5_OPCODE_LIST(X)                                                                                                  \
    X(0, pushb, 3, IREG, IREG, IREG, NONE, 0, 3, LOAD, "z = the byte at address x + y, zero-extended")                     \
    X(1, pushw, 3, IREG, IREG, IREG, NONE, 0, 3, LOAD, "z = the 16-bit word at address x + y, zero-extended")              \
    X(2, pushdw, 3, IREG, IREG, IREG, NONE, 0, 3, LOAD, "z = the 32-bit double word at address x + y, zero-extended")      \
    X(3, pushqw, 3, IREG, IREG, IREG, NONE, 0, 3, LOAD, "z = the quad word at address x + y")                              \
    X(4, pushd, 3, IREG, IREG, DREG, NONE, 0, 3, LOAD, "double register z = the double at address x + y")                  \
    X(5, pullb, 3, IREG, IREG, IREG, NONE, 0, 0, STORE, "the byte at address y + z = low 8 bits of x")                     \
    X(6, pullw, 3, IREG, IREG, IREG, NONE, 0, 0, STORE, "the word at address y + z = low 16 bits of x")                    \
    X(7, pulldw, 3, IREG, IREG, IREG, NONE, 0, 0, STORE, "the double word at address y + z = low 32 bits of x")            \
    X(8, pullqw, 3, IREG, IREG, IREG, NONE, 0, 0, STORE, "the quad word at address y + z = x")                             \
    X(9, pulld, 3, DREG, IREG, IREG, NONE, 0, 0, STORE, "the double at address y + z = double register x")                 \
    X(10, addi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = x + y (wrapping)")                                             \
    X(11, subi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = x - y (wrapping)")                                             \
    X(12, muli, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = x * y (low 64 bits)")                                          \
    X(13, divi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = x / y truncated toward zero; dividing by 0 ends the CPU")      \
    X(14, addd, 3, DREG, DREG, DREG, NONE, 0, 3, NONE, "z = x + y (doubles)")                                              \
    X(15, subd, 3, DREG, DREG, DREG, NONE, 0, 3, NONE, "z = x - y (doubles)")                                              \
    X(16, muld, 3, DREG, DREG, DREG, NONE, 0, 3, NONE, "z = x * y (doubles)")                                              \
    X(17, divd, 3, DREG, DREG, DREG, NONE, 0, 3, NONE, "z = x / y (doubles)")                                              \
    X(18, smuli, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = x shifted left by y bits (0 for counts outside 0 to 63)")     \
    X(19, sdivi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = x shifted right arithmetically by y bits")                    \
    X(20, andi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = 1 if x and y are both non-zero, else 0")                       \
    X(21, ori, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = 1 if x or y is non-zero, else 0")                               \
    X(22, bandi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = x bitwise and y")                                             \
    X(23, bori, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = x bitwise or y")                                               \
    X(24, bxori, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = x bitwise exclusive or y")                                    \
    X(25, modi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = remainder of x / y, sign of x; dividing by 0 ends the CPU")    \
    X(26, eqi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = 1 if x = y, else 0")                                            \
    X(27, neqi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = 1 if x differs from y, else 0")                                \
    X(28, gri, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = 1 if x > y, else 0")                                            \
    X(29, lsi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = 1 if x < y, else 0")                                            \
    X(30, greqi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = 1 if x >= y, else 0")                                         \
    X(31, lseqi, 3, IREG, IREG, IREG, NONE, 0, 3, NONE, "z = 1 if x <= y, else 0")                                         \
    X(32, eqd, 3, DREG, DREG, IREG, NONE, 0, 3, NONE, "integer z = 1 if doubles x = y, else 0")                            \
    X(33, neqd, 3, DREG, DREG, IREG, NONE, 0, 3, NONE, "integer z = 1 if doubles x and y differ or are unordered, else 0") \
    X(34, grd, 3, DREG, DREG, IREG, NONE, 0, 3, NONE, "integer z = 1 if double x > y, else 0")                             \
    X(35, lsd, 3, DREG, DREG, IREG, NONE, 0, 3, NONE, "integer z = 1 if double x < y, else 0")                             \
    X(36, greqd, 3, DREG, DREG, IREG, NONE, 0, 3, NONE, "integer z = 1 if double x >= y, else 0")                          \
    X(37, lseqd, 3, DREG, DREG, IREG, NONE, 0, 3, NONE, "integer z = 1 if double x <= y, else 0")                          \
    X(38, jmp, 1, CODE, NONE, NONE, NONE, 1, 0, JUMP, "jump to the label")                                                 \
    X(39, jmpi, 2, IREG, CODE, NONE, NONE, 2, 0, JUMP, "jump to the label when x is non-zero")                             \
    X(40, stpushb, 1, IREG, NONE, NONE, NONE, 0, 0, PUSH, "push the low byte of x onto the stack")                         \
    X(41, stpopb, 1, IREG, NONE, NONE, NONE, 0, 1, POP, "pop a byte from the stack into x")                                \
    X(42, stpushi, 1, IREG, NONE, NONE, NONE, 0, 0, PUSH, "push the 64-bit integer x onto the stack")                      \
    X(43, stpopi, 1, IREG, NONE, NONE, NONE, 0, 1, POP, "pop a 64-bit integer from the stack into x")                      \
    X(44, stpushd, 1, DREG, NONE, NONE, NONE, 0, 0, PUSH, "push the double x onto the stack")                              \
    X(45, stpopd, 1, DREG, NONE, NONE, NONE, 0, 1, POP, "pop a double from the stack into x")                              \
    X(46, loada, 3, DATA, OFFS, IREG, NONE, 0, 3, LOAD, "z = the quad word at var + off")                                  \
    X(47, loadd, 3, DATA, OFFS, DREG, NONE, 0, 3, LOAD, "double register z = the double at var + off")                     \
    X(48, intr0, 4, BYTE, BYTE, BYTE, BYTE, 0, 0, SERVICE, "call system service n with the registers a, b, c")             \
    X(49, intr1, 4, BYTE, BYTE, BYTE, BYTE, 0, 0, SERVICE, "call CPU service n with the register a")                       \
    X(50, inclsijmpi, 3, IREG, IREG, CODE, NONE, 3, 1, JUMP, "x = x + 1; jump to the label when x < y")                    \
    X(51, decgrijmpi, 3, IREG, IREG, CODE, NONE, 3, 1, JUMP, "x = x - 1; jump to the label when x > y")                    \
    X(52, movi, 2, IREG, IREG, NONE, NONE, 0, 2, NONE, "integer register y = x")                                           \
    X(53, movd, 2, DREG, DREG, NONE, NONE, 0, 2, NONE, "double register y = x")                                            \
    X(54, loadl, 2, CODE, IREG, NONE, NONE, 0, 2, NONE, "y = the code position of the label")                              \
    X(55, jmpa, 1, IREG, NONE, NONE, NONE, 0, 0, JUMP, "jump to the code position in x")                                   \
    X(56, jsr, 1, CODE, NONE, NONE, NONE, 1, 0, CALL, "call the subroutine at the label (256 nested calls at most)")       \
    X(57, jsra, 1, IREG, NONE, NONE, NONE, 0, 0, CALL, "call the subroutine at the code position in x")                    \
    X(58, rts, 0, NONE, NONE, NONE, NONE, 0, 0, RETURN, "return from a subroutine")                                        \
    X(59, load, 3, DATA, OFFS, IREG, NONE, 0, 3, NONE, "z = the address var + off (reads nothing)")                        \
    X(60, noti, 2, IREG, IREG, NONE, NONE, 0, 2, NONE, "z = 1 if x is 0, else 0")

// Opcode numbers by mnemonic: OP_pushb, OP_jmp, ...
enum : U1 {
#define W5_OPCODE_ENUM(num, name, ...) OP_##name = num,
    W5_OPCODE_LIST(W5_OPCODE_ENUM)
#undef W5_OPCODE_ENUM
};

constexpr int OPCODE_COUNT = 61;
#define W5_OPCODE_ONE(...) +1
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

// What each instruction does, in a line (hover texts, documentation checks).
extern const char *const opcode_description[OPCODE_COUNT];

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
#define W5_OPCODE_LEN(num, name, args, k1, k2, k3, k4, ...) \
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
#define W5_OPCODE_OPERANDS(num, name, args, k1, k2, k3, k4, ...)                                      \
    at[num][1] = 1;                                                                                \
    at[num][2] = static_cast<U1>(1 + arg_width(ARG_##k1));                                         \
    at[num][3] = static_cast<U1>(1 + arg_width(ARG_##k1) + arg_width(ARG_##k2));                   \
    at[num][4] = static_cast<U1>(1 + arg_width(ARG_##k1) + arg_width(ARG_##k2) + arg_width(ARG_##k3));
        W5_OPCODE_LIST(W5_OPCODE_OPERANDS)
#undef W5_OPCODE_OPERANDS
    }
};
inline constexpr instruction_operands instruction_operand;

// The written argument and the effect by opcode number (0 and EFFECT_NONE
// for numbers without an opcode).
struct instruction_facts {
    U1 written[256] = {};
    instruction_effect effect[256] = {};
    constexpr instruction_facts()
    {
#define W5_OPCODE_FACTS(num, name, args, k1, k2, k3, k4, label, written_argument, effect_name, ...) \
    written[num] = written_argument;                                                                 \
    effect[num] = EFFECT_##effect_name;
        W5_OPCODE_LIST(W5_OPCODE_FACTS)
#undef W5_OPCODE_FACTS
    }
};
inline constexpr instruction_facts instruction_fact;

// The same as compile-time constants, for code that names its opcode.
consteval S8 length_of(U1 n) { return instruction_length[n]; }
consteval S8 operand_at(U1 n, int k) { return instruction_operand.at[n][k]; }

// Offset of the label field of the instructions that jump or call to a label
// (jmp, jmpi, jsr, inclsijmpi, decgrijmpi); 0 for the others.
constexpr S8 label_field(U1 op)
{
    switch (op) {
#define W5_OPCODE_LABEL(num, name, args, k1, k2, k3, k4, label, ...) \
    case num: return label == 0 ? 0 : operand_at(num, label);
        W5_OPCODE_LIST(W5_OPCODE_LABEL)
#undef W5_OPCODE_LABEL
    default: return 0;
    }
}

// Opcode number of a mnemonic, or -1 when there is none.
int find_opcode(const char *mnemonic);

#endif
