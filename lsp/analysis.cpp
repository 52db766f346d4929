#include "lsp/analysis.h"

#include "assembler/asm_state.h"
#include "lib-func/line_reader.h"

#include <algorithm>
#include <cstdio>

namespace {

// The start of each line as the assembler's line reader cuts the text: the
// same reader, with the stream's offset before each line.
void index_assembler_lines(const std::string &text, std::vector<size_t> &starts)
{
    starts.clear();
    if (text.empty()) return;
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (f == nullptr) return;
    U1 line[line_buffer_size];
    for (long at = 0; fgets_uni(line, line_buffer_size, f) != nullptr; at = std::ftell(f))
        starts.push_back(static_cast<size_t>(at));
    std::fclose(f);
}

} // namespace

void analyse(const std::string &text, const std::string &name, const std::string &data_folder, analysis &out)
{
    asm_input in;
    in.text = text;
    in.name = name;
    in.colour = false;
    if (!data_folder.empty()) {
        in.read_data_file = asm_read_data_file;
        in.data_file_context = data_folder.c_str();
    }
    out.result = assemble_source(in);
    index_assembler_lines(text, out.line_starts);
}

size_t text_offset(const analysis &a, S8 line, S8 column)
{
    if (line <= 0 || a.line_starts.empty()) return 0;
    const size_t index = std::min(static_cast<size_t>(line - 1), a.line_starts.size() - 1);
    return a.line_starts[index] + static_cast<size_t>(std::max<S8>(column - 1, 0));
}

void assembler_place(const analysis &a, size_t offset, S8 &line, S8 &column)
{
    const auto after = std::upper_bound(a.line_starts.begin(), a.line_starts.end(), offset);
    if (after == a.line_starts.begin()) {
        line = 1;
        column = 1;
        return;
    }
    line = static_cast<S8>(after - a.line_starts.begin());
    column = static_cast<S8>(offset - a.line_starts[static_cast<size_t>(line - 1)]) + 1;
}
