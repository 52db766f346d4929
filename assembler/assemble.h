// The assembler as a library: source text in, object file, debug
// information, diagnostics and the program's symbols out, all as data.
//
//   asm_input in;
//   in.text = buffer;               // the source as an editor holds it
//   in.name = "prog.w5asm";         // names the source in messages and the debug file
//   in.read_data_file = asm_read_data_file;   // lets "@, *, $file" lines read files
//   in.data_file_context = "/home/me/project";   // ... relative to this folder
//   asm_result r = assemble_source(in);
//   if (r.ok) { std::vector<U1> object = asm_object_bytes(r); ... }
//   for (const asm_diagnostic &d : r.diagnostics) ...
//
// assemble_source reads and writes no files (apart from what the data-file
// reader it is given does) and prints nothing. Every call starts from a clean
// state, so it may be called any number of times in one process; calls must
// not overlap (the passes share one set of tables). Its work is linear in the
// size of the source.
//
// Positions: lines count from 1 the way the assembler counts them (a line of
// more than 510 characters counts as two, the rest after the 510th character
// being a line of its own). Columns are byte columns from 1 in that line, a
// tab counting as one; end_column is the column just after the text meant.
// A line or column of 0 means "not known" (a message about the whole file).
#ifndef W5ASM_ASSEMBLE_H
#define W5ASM_ASSEMBLE_H

#include "format/debug_file.h"
#include "format/object_file.h"
#include "w5types.h"

#include <string>
#include <string_view>
#include <vector>

enum class asm_file_read : U1 {
    complete,     // bytes holds the whole file
    too_long,     // the file holds more than the limit: bytes holds the first limit + 1 bytes
    cannot_open,  // reason says why
    cannot_read,  // opened, but not readable to its end (a directory, a failing disk): reason says why
};

// Reads the data file name of a "$name" value line into bytes, at most
// limit + 1 bytes of it, so that a file beyond the limit is recognised
// without reading all of it. context is asm_input::data_file_context.
using asm_data_file_reader = asm_file_read (*)(const void *context, const char *name, S8 limit,
                                               std::vector<U1> &bytes, std::string &reason);

// The reader of the file system: a relative name is taken from the folder
// named by context (a const char *), or from the current folder when context
// is nullptr. Only regular files are read.
asm_file_read asm_read_data_file(const void *context, const char *name, S8 limit, std::vector<U1> &bytes,
                                 std::string &reason);

constexpr S8 asm_default_buffer_size = 33554432;

struct asm_input {
    std::string_view text;                 // the source
    std::string name;                      // the source's file name, e.g. "prog.w5asm"
    S8 max_code_size = asm_default_buffer_size;   // the largest code, header included
    S8 max_data_size = asm_default_buffer_size;   // the largest data, its size field included
    asm_data_file_reader read_data_file = nullptr;   // nullptr: every "$name" value line is an error
    const void *data_file_context = nullptr;
    bool colour = true;                    // colour sequences in output (a terminal's red and reset)
    bool keep_lines = false;               // fill asm_result::lines (for a listing)
    // Fill asm_result::instructions and the variables' asm_result::references,
    // which only an editor needs (the labels' references are always there).
    bool editor_symbols = true;
};

enum class asm_severity : U1 { error, warning };

struct asm_diagnostic {
    asm_severity severity;
    S8 line;           // 0: about the whole source
    S8 column;         // 0: not known
    S8 end_column;
    std::string message;   // one line, no line end, e.g. "unknown instruction 'ad'"
    size_t output_at;      // the length of asm_result::output when it was made (for printing both in order)
};

struct asm_variable {
    std::string name;
    U1 type;           // type code (BYTE ... DOUBLEFLOAT of lib-func/data_info.h)
    S8 count;          // elements
    S8 size;           // bytes
    S8 address;        // data address the instructions carry: offset from the start of data memory
    bool counted;      // the count was written as "*" and taken from the value line
    S8 line, column, end_column;   // the name in the declaration
};

struct asm_label {
    std::string name;  // with its leading ':'
    S8 position;       // code position; -1 when only referenced
    S8 line, column, end_column;   // the last definition; line 0 when only referenced
};

enum class asm_symbol : U1 { variable, label };

// A use of a variable or a label as an instruction's operand.
struct asm_reference {
    asm_symbol kind;
    S8 index;          // in asm_result::variables or asm_result::labels
    S8 position;       // code position of the operand field
    S8 line, column, end_column;
};

// An instruction line whose mnemonic was recognised.
struct asm_instruction {
    U1 opcode;         // index in the opcode table (format/opcodes.h)
    S8 position;       // code position
    S8 line, column, end_column;   // the mnemonic
};

// A value line's "*" offset or a declaration's "*" count, and what it stands for.
struct asm_star {
    bool count;        // a declaration's count; else a value line's offset
    S8 value;          // the offset (data address) or the count
    S8 variable;       // index in asm_result::variables
    S8 line, column;   // the "*" (end_column is column + 1)
};

struct asm_result {
    bool ok = false;   // no error: the object and debug information are complete

    // The object file in parts (empty unless ok); asm_object_image and
    // asm_object_bytes put them together.
    std::vector<U1> code;                         // the code after the header, as in the file
    std::vector<object_descriptor> descriptors;   // one per variable
    std::vector<U1> data;                         // the data after its size field, as in the file

    debug_info debug;  // complete when ok; the file's source name is asm_input::name

    std::vector<asm_diagnostic> diagnostics;   // in the order found
    // The messages the assembler prints on standard output (errors in the
    // "error: line N: ..." form, each faulty line echoed after "> "), exactly
    // as w5asm prints them. Not needed by other clients.
    std::string output;
    bool out_of_memory = false;   // the code or data buffer could not be allocated; nothing was assembled

    // The program's symbols, also when the assembly failed, as far as the
    // source was understood. Sorted by line, apart from labels and variables,
    // which are in the order they were first named. See also
    // asm_input::editor_symbols.
    std::vector<asm_variable> variables;
    std::vector<asm_label> labels;
    std::vector<asm_reference> references;
    std::vector<asm_instruction> instructions;
    std::vector<asm_star> stars;

    std::vector<std::string> lines;   // the source lines as read, when asm_input::keep_lines
};

asm_result assemble_source(const asm_input &in);

// The object file of a successful assembly.
object_image asm_object_image(const asm_result &r);
std::vector<U1> asm_object_bytes(const asm_result &r);

#endif
