#include "lsp/features.h"
#include "lsp/protocol_json.h"

json diagnostics_json(const open_file &f, position_encoding encoding)
{
    json list = json::array();
    const asm_result &r = f.result.result;
    for (const asm_diagnostic &d : r.diagnostics)
        list.push_back({{"range", assembler_range_json(f, d.line, d.column, d.end_column, encoding)},
                        {"severity", d.severity == asm_severity::error ? 1 : 2},
                        {"source", "w5asm"},
                        {"message", d.message}});
    if (r.out_of_memory)
        list.push_back({{"range", assembler_range_json(f, 0, 0, 0, encoding)},
                        {"severity", 1},
                        {"source", "w5asm"},
                        {"message", "the assembler's buffers could not be allocated"}});
    return list;
}
