// How the editor shows an instruction: its operands' names and kinds, its
// size and its effect, all taken from the opcode list and the service lists.
#ifndef W5LSP_INSTRUCTION_TEXT_H
#define W5LSP_INSTRUCTION_TEXT_H

#include "w5types.h"

#include <string>

// The name an operand goes by in the effect's text: x, y, z for registers,
// var, off, lab, and n, a, b, c for the byte values of intr0 and intr1.
std::string operand_name(U1 op, int k);
// What an operand of a kind is, e.g. "integer register".
const char *operand_kind_text(U1 kind);
// One operand in Markdown: its name, kind and whether it is written.
std::string operand_hover(U1 op, int k);
// "addi x, y, z".
std::string instruction_signature(U1 op);
// The signature, size, operand kinds and effect in Markdown.
std::string instruction_hover(U1 op);
// A service's name, registers and effect in Markdown; empty when op is no
// interrupt or number names no service.
std::string service_hover(U1 op, S8 number);

#endif
