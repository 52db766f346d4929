#include "debugger/location.h"

#include "debugger/symbols.h"
#include "debugger/words.h"

namespace {
std::string base_name(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool resolve_line(const program_view &view, S8 line, location &where, std::string &error)
{
    if (view.symbols == nullptr) {
        error = "no debug information: name a code position as *POSITION";
        return false;
    }
    const debug_line *best = nullptr;
    for (const debug_line &entry : view.symbols->info.lines) {
        if (entry.line < line) continue;
        if (best == nullptr || entry.line < best->line || (entry.line == best->line && entry.position < best->position))
            best = &entry;
    }
    if (best == nullptr) {
        error = std::string("no code at or after line ") + std::to_string(line);
        return false;
    }
    where = {best->position, best->line, line};
    return true;
}
} // namespace

bool resolve_location(const program_view &view, const std::string &text, location &where, std::string &error)
{
    std::string t = trim(text);
    S8 number;
    if (t.empty()) {
        error = "a location is needed: a label, a line or *POSITION";
        return false;
    }
    if (t[0] == '*') {
        if (!parse_number(trim(t.substr(1)), number)) {
            error = "not a code position: " + t;
            return false;
        }
        if (!is_instruction(view, number)) {
            error = std::string("no instruction at position ") + std::to_string(number);
            return false;
        }
        S8 line = line_of(view, number);
        where = {number, line, line};
        return true;
    }
    if (parse_number(t, number)) return resolve_line(view, number, where, error);
    size_t colon = t.rfind(':');
    if (colon != std::string::npos && colon > 0 && parse_number(t.substr(colon + 1), number)) {
        std::string file = t.substr(0, colon);
        if (view.symbols == nullptr) {
            error = "no debug information: name a code position as *POSITION";
            return false;
        }
        const std::string &source = view.symbols->info.source;
        if (file != source && file != base_name(source)) {
            error = "no source file named " + file;
            return false;
        }
        return resolve_line(view, number, where, error);
    }
    if (view.symbols != nullptr) {
        if (const debug_label *label = find_label(*view.symbols, t)) {
            where = {label->position, line_of(view, label->position), line_of(view, label->position)};
            if (!is_instruction(view, label->position)) {
                error = "label " + label->name + " has no instruction after it";
                return false;
            }
            return true;
        }
    }
    error = view.symbols == nullptr ? "no debug information: name a code position as *POSITION"
                                 : "no label, line or position \"" + t + "\"";
    return false;
}
