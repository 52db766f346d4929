/*
 * Looks up labels, variables and source lines in the debug information by walking its lists from
 * the start. Returned pointers refer into that debug_info and are valid only as long as its lists
 * are unchanged. The functions taking a program_view also work without debug information and then
 * give less detail.
 */
#include "debugger/symbols.h"

#include "lib-func/data_info.h"

const debug_label *label_containing(const debug_info &info, S8 position)
{
    const debug_label *best = nullptr;
    for (const debug_label &label : info.labels) {
        // The labels need not be sorted: with labels at 100, 10 and 60, position 75 gives the one
        // at 60. Of several at the same position the first is kept.
        if (label.position <= position && (best == nullptr || label.position > best->position)) best = &label;
    }
    return best;
}

const debug_label *find_label(const debug_info &info, const std::string &name)
{
    // Both names are brought to the form with a colon, so "next" and ":next" match either
    // spelling.
    std::string wanted = !name.empty() && name[0] == ':' ? name : ":" + name;
    for (const debug_label &label : info.labels) {
        std::string own = !label.name.empty() && label.name[0] == ':' ? label.name : ":" + label.name;
        if (own == wanted) return &label;
    }
    return nullptr;
}

const debug_variable *find_variable(const debug_info &info, const std::string &name)
{
    for (const debug_variable &variable : info.variables) {
        if (variable.name == name) return &variable;
    }
    return nullptr;
}

S8 element_size(const debug_variable &variable)
{
    S8 size = type_element_size(variable.type);
    return size > 0 ? size : 1;
}

const debug_variable *variable_at(const debug_info &info, S8 address)
{
    for (const debug_variable &variable : info.variables) {
        S8 size = variable.count * element_size(variable);
        // The range excludes its end: 4 elements of 8 bytes at 24 cover 24 to 55. A variable with
        // count 0 contains no address.
        if (address >= variable.address && address - variable.address < size) return &variable;
    }
    return nullptr;
}

S8 line_of(const program_view &view, S8 position)
{
    if (view.info == nullptr) return 0;
    const debug_line *line = line_at(*view.info, position);
    return line != nullptr ? line->line : 0;
}

std::string describe_position(const program_view &view, S8 position)
{
    std::string text = std::string("position ") + std::to_string(position);
    if (view.info == nullptr) return text;
    if (const debug_label *label = label_containing(*view.info, position)) text += " in " + label->name;
    if (S8 line = line_of(view, position)) text += " at " + view.info->source + std::string(":") + std::to_string(line);
    return text;
}
