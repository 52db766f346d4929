#include "vm/source_map.h"

#include "format/debug_file.h"
#include "format/debug_symbols.h"
#include "format/file_names.h"
#include "lib-func/line_reader.h"
#include "vm/loaded_object.h"
#include "vm/state.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::string object_path;
std::string debug_path;
// Set once the debug file has been looked at; loaded when it is usable.
std::mutex load_mutex;
std::atomic<bool> ready{false};
bool loaded = false;
debug_symbols symbols;

// The source text, read on first use (a report may come from any CPU).
std::mutex source_mutex;
// Set before the attempt, so a source that cannot be opened is tried only once per loaded program.
bool source_read = false;
std::vector<std::string> source_lines;

// The line reader and buffer size of the assembler, so that lines are counted alike.
constexpr S8 line_buffer_size = 512;

// A source larger than this is not quoted.
constexpr size_t largest_source = size_t{64} << 20;

void split_source_lines(std::vector<U1> &bytes)
{
    if (bytes.empty()) return;
    FILE *f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (f == nullptr) return;
    U1 line[line_buffer_size];
    while (fgets_uni(line, line_buffer_size, f) != nullptr) {
        std::string text(reinterpret_cast<const char *>(line));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        source_lines.push_back(text);
    }
    std::fclose(f);
}

// Where the source may be: where the assembler read it (its folder is
// recorded since version 2 of the debug file; before, the name was taken as
// it is), then the file of that name beside the debug file.
std::vector<std::string> source_candidates(const debug_info &info)
{
    const std::string &source = info.source;
    std::vector<std::string> candidates;
    if (source.empty()) return candidates;
    bool absolute = source[0] == '/';
    candidates.push_back(absolute || info.source_folder.empty() ? source : info.source_folder + "/" + source);
    size_t dir_end = debug_path.rfind('/');
    size_t name_start = source.rfind('/');
    std::string name = name_start == std::string::npos ? source : source.substr(name_start + 1);
    candidates.push_back(dir_end == std::string::npos ? name : debug_path.substr(0, dir_end + 1) + name);
    return candidates;
}

// The lines of the first candidate that is a regular file holding what the
// assembler read. One that differs, or that is no regular file, is named in
// one warning line when no candidate serves.
void read_source()
{
    const debug_info &info = symbols.info;
    std::string refusal;
    for (const std::string &path : source_candidates(info)) {
        std::vector<U1> bytes;
        std::string reason;
        if (!read_regular_file(path, largest_source, bytes, reason)) {
            if (reason != debug_file_missing && refusal.empty()) refusal = path + ": warning: source not quoted: " + reason;
            continue;
        }
        if (source_matches(info, bytes.data(), bytes.size())) {
            split_source_lines(bytes);
            return;
        }
        if (refusal.empty()) refusal = path + ": warning: source not quoted: changed since it was assembled";
    }
    if (!refusal.empty()) std::fprintf(stderr, "%s\n", refusal.c_str());
}

void read_debug_information()
{
    if (FILE *f = std::fopen(debug_path.c_str(), "rb")) std::fclose(f);
    else return;
    U8 object_size = 0, object_checksum = 0;
    const char *unmeasured = nullptr;
    std::string reason;
    debug_info info;
    if (!measure_loaded_object(object_size, object_checksum, unmeasured)) reason = unmeasured;
    else if (read_debug_file(debug_path, object_size, object_checksum, info, reason))
        loaded = debug_info_fits(info, {code_starts, code_size, data_size}, reason);
    if (!loaded) {
        std::fprintf(stderr, "%s: warning: debug file ignored: %s\n", debug_path.c_str(), reason.c_str());
        return;
    }
    symbols = make_debug_symbols(std::move(info));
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

void load_source_map(const std::string &path)
{
    release_source_map();
    object_path = path;
    debug_path = debug_file_beside(path);
}

void release_source_map()
{
    std::lock_guard<std::mutex> lock(load_mutex);
    ready = false;
    loaded = false;
    symbols = debug_symbols{};
    source_read = false;
    source_lines.clear();
}

const std::string &object_file_path()
{
    return object_path;
}

const debug_symbols *source_map_symbols()
{
    ensure_read();
    return loaded ? &symbols : nullptr;
}

S8 source_line(S8 position)
{
    ensure_read();
    return loaded ? source_line_of(symbols, position) : 0;
}

std::string position_text(S8 position)
{
    S8 line = source_line(position);
    if (line > 0) return symbols.info.source + ":" + std::to_string(line);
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
    const debug_label *l = label_at(symbols, position);
    return l != nullptr ? bare_label_name(*l) : nullptr;
}

const char *label_before(S8 position)
{
    ensure_read();
    const debug_label *l = label_containing(symbols, position);
    return l != nullptr ? bare_label_name(*l) : nullptr;
}

const char *variable_named_at(S8 address)
{
    ensure_read();
    const debug_variable *v = variable_starting_at(symbols, address);
    return v != nullptr ? v->name.c_str() : nullptr;
}
