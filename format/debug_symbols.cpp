#include "format/debug_symbols.h"

#include "format/data_types.h"

#include <algorithm>
#include <cstdint>

debug_symbols make_debug_symbols(debug_info info)
{
    debug_symbols s;
    s.info = std::move(info);
    const std::vector<debug_label> &labels = s.info.labels;
    const std::vector<debug_variable> &variables = s.info.variables;
    for (size_t i = 0; i < labels.size(); i++) s.labels_by_position.push_back(i);
    std::stable_sort(s.labels_by_position.begin(), s.labels_by_position.end(),
                     [&](size_t a, size_t b) { return labels[a].position < labels[b].position; });
    for (size_t i = 0; i < variables.size(); i++) s.variables_by_address.push_back(i);
    std::stable_sort(s.variables_by_address.begin(), s.variables_by_address.end(),
                     [&](size_t a, size_t b) { return variables[a].address < variables[b].address; });
    S8 reach = INT64_MIN;
    for (size_t i : s.variables_by_address) {
        const debug_variable &v = variables[i];
        S8 size = variable_size(v);
        // A size that does not fit reaches to the end of the address range.
        S8 end = size >= 0 && v.address <= INT64_MAX - size ? v.address + size : INT64_MAX;
        reach = std::max(reach, end);
        s.variables_reach.push_back(reach);
    }
    return s;
}

namespace {
// The index into labels_by_position of the first label at a position above position.
size_t labels_above(const debug_symbols &s, S8 position)
{
    auto it = std::upper_bound(s.labels_by_position.begin(), s.labels_by_position.end(), position,
                               [&](S8 p, size_t i) { return p < s.info.labels[i].position; });
    return static_cast<size_t>(it - s.labels_by_position.begin());
}

// The index into variables_by_address of the first variable at an address above address.
size_t variables_above(const debug_symbols &s, S8 address)
{
    auto it = std::upper_bound(s.variables_by_address.begin(), s.variables_by_address.end(), address,
                               [&](S8 a, size_t i) { return a < s.info.variables[i].address; });
    return static_cast<size_t>(it - s.variables_by_address.begin());
}

// The first label of the run of labels at the same position that ends before index end.
const debug_label *first_of_run(const debug_symbols &s, size_t end)
{
    if (end == 0) return nullptr;
    S8 position = s.info.labels[s.labels_by_position[end - 1]].position;
    size_t k = end - 1;
    while (k > 0 && s.info.labels[s.labels_by_position[k - 1]].position == position) k--;
    return &s.info.labels[s.labels_by_position[k]];
}
} // namespace

const debug_label *label_at(const debug_symbols &symbols, S8 position)
{
    const debug_label *l = first_of_run(symbols, labels_above(symbols, position));
    return l != nullptr && l->position == position ? l : nullptr;
}

const debug_label *label_containing(const debug_symbols &symbols, S8 position)
{
    return first_of_run(symbols, labels_above(symbols, position));
}

const debug_label *find_label(const debug_symbols &symbols, const std::string &name)
{
    const char *wanted = !name.empty() && name[0] == ':' ? name.c_str() + 1 : name.c_str();
    for (const debug_label &label : symbols.info.labels) {
        if (std::string(bare_label_name(label)) == wanted) return &label;
    }
    return nullptr;
}

const char *bare_label_name(const debug_label &label)
{
    return !label.name.empty() && label.name[0] == ':' ? label.name.c_str() + 1 : label.name.c_str();
}

const debug_variable *find_variable(const debug_symbols &symbols, const std::string &name)
{
    for (const debug_variable &variable : symbols.info.variables) {
        if (variable.name == name) return &variable;
    }
    return nullptr;
}

const debug_variable *variable_starting_at(const debug_symbols &symbols, S8 address)
{
    auto it = std::lower_bound(symbols.variables_by_address.begin(), symbols.variables_by_address.end(), address,
                               [&](size_t i, S8 a) { return symbols.info.variables[i].address < a; });
    if (it == symbols.variables_by_address.end() || symbols.info.variables[*it].address != address) return nullptr;
    return &symbols.info.variables[*it];
}

const debug_variable *variable_containing(const debug_symbols &symbols, S8 address)
{
    // Walks down from the last variable at or below address while one of those below may still reach it.
    for (size_t k = variables_above(symbols, address); k > 0 && symbols.variables_reach[k - 1] > address; k--) {
        const debug_variable &v = symbols.info.variables[symbols.variables_by_address[k - 1]];
        if (address >= v.address && static_cast<U8>(address) - static_cast<U8>(v.address) < static_cast<U8>(variable_size(v)))
            return &v;
    }
    return nullptr;
}

S8 element_size(const debug_variable &variable)
{
    S8 size = type_element_size(variable.type);
    return size > 0 ? size : 1;
}

S8 variable_size(const debug_variable &variable)
{
    S8 size = element_size(variable);
    if (variable.count <= 0) return 0;
    return variable.count > INT64_MAX / size ? INT64_MAX : variable.count * size;
}

bool debug_info_fits(const debug_info &info, const described_program &program, std::string &reason)
{
    auto instruction = [&](S8 position) {
        return position >= 0 && position < program.code_size && program.code_starts[position] != 0;
    };
    for (const debug_line &l : info.lines) {
        if (instruction(l.position)) continue;
        reason = "corrupt (line " + std::to_string(l.line) + " at position " + std::to_string(l.position) +
                 ", where no instruction begins)";
        return false;
    }
    for (const debug_label &l : info.labels) {
        if (instruction(l.position) || l.position == program.code_size) continue;
        reason = "corrupt (label " + l.name + " at position " + std::to_string(l.position) + ", where no instruction begins)";
        return false;
    }
    for (const debug_variable &v : info.variables) {
        S8 size = type_element_size(v.type);
        S8 bytes;
        if (size > 0 && v.count >= 0 && v.address >= 0 && !__builtin_mul_overflow(v.count, size, &bytes) &&
            bytes <= program.data_size && v.address <= program.data_size - bytes)
            continue;
        reason = "corrupt (variable " + v.name + " outside the data)";
        return false;
    }
    return true;
}

S8 source_line_of(const debug_symbols &symbols, S8 position)
{
    const debug_line *l = line_at(symbols.info, position);
    return l != nullptr ? l->line : 0;
}
