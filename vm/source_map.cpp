/*
 * Turns code positions and data addresses into source lines, labels and variable names for
 * reports. Loading only records paths; the first look-up passes through ensure_read, which checks
 * the debug file and builds sorted tables for binary search. The source text is read separately,
 * when source_text first needs it. Look-ups return pointers into these shared tables, so a release
 * must not overlap a look-up, and pointers obtained earlier must not be used after it.
 */
#include "vm/source_map.h"

#include "format/debug_file.h"
#include "lib-func/line_reader.h"
#include "vm/loaded_object.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::string object_path;
std::string debug_path;
// Set once the debug file has been looked at; loaded when it is usable.
std::mutex load_mutex;
// True with loaded still false means that the debug file was missing or unusable; it is not tried
// again until a release.
std::atomic<bool> ready{false};
bool loaded = false;
debug_info info;
// Sorted copies, so that info keeps the order of the file for source_map_info.
std::vector<debug_label> labels_by_position;
std::vector<debug_variable> variables_by_address;

// The source text, read on first use (a report may come from any CPU).
std::mutex source_mutex;
// Set before the attempt, so a source that cannot be opened is tried only once per loaded program.
bool source_read = false;
std::vector<std::string> source_lines;

// The line reader and buffer size of the assembler, so that lines are counted alike.
constexpr S8 line_buffer_size = 512;

bool read_source_lines(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    U1 line[line_buffer_size];
    while (fgets_uni(line, line_buffer_size, f) != nullptr) {
        std::string text(reinterpret_cast<const char *>(line));
        // A blank line becomes an empty string and is still stored, which keeps line n at index n
        // - 1. A last line without a newline is kept whole.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        source_lines.push_back(text);
    }
    std::fclose(f);
    return true;
}

// The source as the assembler named it (relative to where it ran), else the
// file of that name beside the debug file.
void read_source()
{
    if (read_source_lines(info.source)) return;
    size_t dir_end = debug_path.rfind('/');
    size_t name_start = info.source.rfind('/');
    if (dir_end == std::string::npos) return;
    // With source src/prog.w5asm and debug file out/prog.w5dbg, the second attempt opens
    // out/prog.w5asm.
    std::string name = name_start == std::string::npos ? info.source : info.source.substr(name_start + 1);
    read_source_lines(debug_path.substr(0, dir_end + 1) + name);
}

void read_debug_information()
{
    // Opened only to tell a missing file, which returns silently, from an unusable one, which gets
    // the warning below.
    if (FILE *f = std::fopen(debug_path.c_str(), "rb")) std::fclose(f);
    else return;
    U8 object_size = 0, object_checksum = 0;
    const char *unmeasured = nullptr;
    std::string reason;
    if (!measure_loaded_object(object_size, object_checksum, unmeasured)) reason = unmeasured;
    else if (read_debug_file(debug_path, object_size, object_checksum, info, reason)) loaded = true;
    if (!loaded) {
        std::fprintf(stderr, "%s: warning: debug file ignored: %s\n", debug_path.c_str(), reason.c_str());
        // Drops anything that a rejected read has left in info.
        info = debug_info{};
        return;
    }
    labels_by_position = info.labels;
    // Names are kept without the colon that marks a label in the source.
    for (debug_label &l : labels_by_position) {
        if (!l.name.empty() && l.name[0] == ':') l.name.erase(0, 1);
    }
    // Stability matters for labels that share a position: with A before B in the file, both at 40,
    // label_at(40) gives A and label_before(40) gives B.
    std::stable_sort(labels_by_position.begin(), labels_by_position.end(),
                     [](const debug_label &a, const debug_label &b) { return a.position < b.position; });
    variables_by_address = info.variables;
    std::stable_sort(variables_by_address.begin(), variables_by_address.end(),
                     [](const debug_variable &a, const debug_variable &b) { return a.address < b.address; });
}

// Reads the debug information on first use: a run that never reports
// anything never reads it.
void ensure_read()
{
    // The acquire pairs with the release store below: a thread that sees ready as true also sees
    // the finished tables, and needs no lock.
    if (ready.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(load_mutex);
    // Another thread may have done the reading while this one waited for the lock.
    if (ready.load(std::memory_order_relaxed)) return;
    read_debug_information();
    ready.store(true, std::memory_order_release);
}

} // namespace

std::string debug_file_path(const std::string &path)
{
    std::string base = path;
    // The order matters: prog.w5obj.bz2 loses .bz2 first, and only then ends in .w5obj, giving
    // prog.w5dbg. A name with neither suffix just gets .w5dbg appended.
    for (const char *suffix : {".bz2", ".w5obj"}) {
        std::string s(suffix);
        if (base.size() >= s.size() && base.compare(base.size() - s.size(), s.size(), s) == 0)
            base.erase(base.size() - s.size());
    }
    return base + ".w5dbg";
}

void load_source_map(const std::string &path)
{
    // Clears ready as well, so the next look-up reads the debug file of the new path.
    release_source_map();
    object_path = path;
    debug_path = debug_file_path(path);
}

void release_source_map()
{
    std::lock_guard<std::mutex> lock(load_mutex);
    ready = false;
    loaded = false;
    info = debug_info{};
    labels_by_position.clear();
    variables_by_address.clear();
    source_read = false;
    source_lines.clear();
}

const std::string &object_file_path()
{
    return object_path;
}

const debug_info *source_map_info()
{
    ensure_read();
    return loaded ? &info : nullptr;
}

S8 source_line(S8 position)
{
    ensure_read();
    if (!loaded) return 0;
    const debug_line *l = line_at(info, position);
    return l != nullptr ? l->line : 0;
}

std::string position_text(S8 position)
{
    S8 line = source_line(position);
    // A line above 0 is only returned when the map is loaded, so info.source is filled in here.
    if (line > 0) return info.source + ":" + std::to_string(line);
    return "code position " + std::to_string(position);
}

const char *source_text(S8 line)
{
    ensure_read();
    // Held across the reading, so two first callers cannot both append to source_lines.
    // ensure_read has already let go of load_mutex, so the two locks are never held together here.
    std::lock_guard<std::mutex> lock(source_mutex);
    if (!loaded) return nullptr;
    if (!source_read) {
        source_read = true;
        read_source();
    }
    // Testing for line < 1 first keeps a negative number from becoming a huge size_t.
    if (line < 1 || static_cast<size_t>(line) > source_lines.size()) return nullptr;
    return source_lines[static_cast<size_t>(line - 1)].c_str();
}

const char *label_at(S8 position)
{
    ensure_read();
    auto it = std::lower_bound(labels_by_position.begin(), labels_by_position.end(), position,
                               [](const debug_label &l, S8 p) { return l.position < p; });
    return it != labels_by_position.end() && it->position == position ? it->name.c_str() : nullptr;
}

const char *label_before(S8 position)
{
    ensure_read();
    // Finds the first label past position and steps back one. With labels at 10 and 40, position
    // 25 gives the one at 10, while position 5 has nothing before it and gives nullptr.
    auto it = std::upper_bound(labels_by_position.begin(), labels_by_position.end(), position,
                               [](S8 p, const debug_label &l) { return p < l.position; });
    return it != labels_by_position.begin() ? std::prev(it)->name.c_str() : nullptr;
}

// Only the exact start address matches; an address further inside a variable finds nothing.
const char *variable_at(S8 address)
{
    ensure_read();
    auto it = std::lower_bound(variables_by_address.begin(), variables_by_address.end(), address,
                               [](const debug_variable &v, S8 a) { return v.address < a; });
    return it != variables_by_address.end() && it->address == address ? it->name.c_str() : nullptr;
}
