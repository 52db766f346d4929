#include "debugger/symbols.h"

S8 line_of(const program_view &view, S8 position)
{
    return view.symbols != nullptr ? source_line_of(*view.symbols, position) : 0;
}

std::string describe_position(const program_view &view, S8 position)
{
    std::string text = std::string("position ") + std::to_string(position);
    if (view.symbols == nullptr) return text;
    if (const debug_label *label = label_containing(*view.symbols, position)) text += " in " + label->name;
    if (S8 line = line_of(view, position))
        text += " at " + view.symbols->info.source + std::string(":") + std::to_string(line);
    return text;
}
