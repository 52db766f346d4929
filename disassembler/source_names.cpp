#include "disassembler/source_names.h"

#include "format/data_types.h"

#include <algorithm>
#include <set>

namespace {
// A name the assembler reads back as the same single argument: printable,
// no separator, no quote, and no "//", which would make its line a comment.
bool usable_name(const std::string &name, size_t longest)
{
    if (name.empty() || name.size() > longest || name.find("//") != std::string::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 127 && c != ',' && c != '"'; });
}

// A name not yet taken: prefix and number, with "_" appended until free.
std::string unique(const char *prefix, S8 number, std::set<std::string> &taken)
{
    std::string name = prefix;
    name += std::to_string(number);
    while (taken.count(name)) name += '_';
    taken.insert(name);
    return name;
}

// The debug file describes exactly the object's variables.
bool same_variables(const object_file &object, const debug_info &debug)
{
    if (debug.variables.size() != object.variables.size()) return false;
    for (size_t i = 0; i < object.variables.size(); i++) {
        const debug_variable &d = debug.variables[i];
        const object_variable &v = object.variables[i];
        if (d.type != v.type || d.address != v.address || d.count != v.size / type_element_size(v.type)) return false;
    }
    return true;
}

void name_variables(const object_file &object, const debug_info *debug, source_names &names)
{
    const size_t n = object.variables.size();
    names.variables.assign(n, "");
    names.variable_lines.assign(n, 0);
    std::set<std::string> taken;
    if (debug && same_variables(object, *debug)) {
        // An instruction that names a variable gets the first one of that
        // name, so a name declared again is left to the first.
        for (size_t i = 0; i < n; i++) {
            const debug_variable &d = debug->variables[i];
            names.variable_lines[i] = d.line;
            if (usable_name(d.name, 511) && taken.insert(d.name).second) names.variables[i] = d.name;
        }
    }
    for (size_t i = 0; i < n; i++)
        if (names.variables[i].empty()) names.variables[i] = unique("v", static_cast<S8>(i), taken);
}

void name_labels(const std::vector<S8> &targets, const std::vector<bool> &is_start, const debug_info *debug,
                 source_names &names)
{
    std::set<std::string> taken;
    if (debug) {
        std::vector<const debug_label *> by_line;
        for (const debug_label &l : debug->labels) by_line.push_back(&l);
        std::stable_sort(by_line.begin(), by_line.end(), [](auto a, auto b) { return a->line < b->line; });
        for (const debug_label *l : by_line) {
            bool at_start = l->position >= 0 && static_cast<U8>(l->position) < is_start.size() &&
                            is_start[static_cast<size_t>(l->position)];
            if (!at_start || l->name[0] != ':' || !usable_name(l->name, 62) || taken.count(l->name))
                continue;
            taken.insert(l->name);
            names.labels[l->position].push_back({l->name, l->line});
        }
    }
    for (S8 p : targets)
        if (!names.labels.count(p)) names.labels[p].push_back({unique(":L", p, taken), 0});
}
} // namespace

source_names name_source(const object_file &object, const std::vector<S8> &targets, const std::vector<bool> &is_start,
                         const debug_symbols *debug)
{
    source_names names;
    const debug_info *info = debug != nullptr ? &debug->info : nullptr;
    name_variables(object, info, names);
    name_labels(targets, is_start, info, names);
    if (debug) names.source = info->source;
    return names;
}
