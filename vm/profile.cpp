#include "vm/profile.h"

#include "vm/instruction_text.h"
#include "vm/source_map.h"
#include "vm/state.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr size_t rows_shown = 20;

// The counts are samples (else executed instructions); the unit of the report.
bool sampled_counts = false;
const char *unit = "instructions";

// One table of code_size + 1 counters per CPU number, made by that CPU's
// thread when it first runs: the last counts the samples of the VM's own
// code, or the interpreter's dispatches at the end of the code, which are
// no instructions and stay out of its report. A CPU's own thread is the
// only writer of its counters; the end of the run reads them while other
// CPUs may still run.
std::vector<std::atomic<S8 *>> counters;

// The CPU's counters, nullptr when there is no memory for them (it then goes uncounted).
S8 *counters_of(S8 cpu_core)
{
    std::atomic<S8 *> &slot = counters[static_cast<size_t>(cpu_core)];
    S8 *table = slot.load(std::memory_order_relaxed);
    if (table == nullptr) {
        table = static_cast<S8 *>(std::calloc(static_cast<size_t>(code_size) + 1, sizeof(S8)));
        slot.store(table, std::memory_order_release);
    }
    return table;
}

S8 read_counter(const S8 *table, S8 position)
{
    return std::atomic_ref<S8>(const_cast<S8 &>(table[position])).load(std::memory_order_relaxed);
}

// What a row counts: a source line (key > 0) or a code position (key <= 0, negated).
struct row {
    S8 key;
    S8 position;   // the first position counted into the row, for its instruction
    S8 count;
};

S8 row_key(S8 position)
{
    S8 line = position < code_size ? source_line(position) : 0;
    return line > 0 ? line : -position;
}

// Adds the counts of one CPU to the rows, by key.
void add_counts(const S8 *table, std::map<S8, row> &rows)
{
    for (S8 p = 0; p < code_size || (sampled_counts && p == code_size); p++) {
        S8 n = read_counter(table, p);
        if (n == 0) continue;
        S8 key = row_key(p);
        auto [it, added] = rows.try_emplace(key, row{key, p, 0});
        it->second.count += n;
    }
}

std::string share_text(S8 count, S8 total)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%5.1f%%", 100.0 * static_cast<double>(count) / static_cast<double>(total));
    return buffer;
}

std::string table_text(const std::string &title, const std::map<S8, row> &by_key)
{
    std::vector<row> rows;
    S8 total = 0;
    for (const auto &[key, r] : by_key) {
        rows.push_back(r);
        total += r.count;
    }
    std::sort(rows.begin(), rows.end(), [](const row &a, const row &b) {
        return a.count != b.count ? a.count > b.count : a.position < b.position;
    });
    std::string text = "profile of " + title + ": " + std::to_string(total) + " " + unit + "\n";
    char line[64];
    std::snprintf(line, sizeof line, "%14s %6s  %s\n", unit, "share", "where");
    text += line;
    for (size_t i = 0; i < rows.size() && i < rows_shown; i++) {
        const row &r = rows[i];
        std::snprintf(line, sizeof line, "%14lli %s  ", static_cast<long long>(r.count), share_text(r.count, total).c_str());
        text += line;
        if (r.position == code_size) {
            text += "the VM's own code, outside the program and its service calls\n";
            continue;
        }
        const char *source = r.key > 0 ? source_text(r.key) : nullptr;
        text += position_text(r.position) + "  " + (source != nullptr ? std::string(source) : instruction_text(r.position)) + "\n";
    }
    return text;
}

} // namespace

void start_profile(bool sampled)
{
    release_profile();
    sampled_counts = sampled;
    unit = sampled ? "samples" : "instructions";
    counters = std::vector<std::atomic<S8 *>>(static_cast<size_t>(max_cpu));
}

void profile_instruction(const cpu_state &cpu)
{
    S8 *table = counters_of(cpu.cpu_core);
    if (table == nullptr) return;
    std::atomic_ref<S8> n(table[cpu.ep]);
    n.store(n.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool prepare_profile_counters(S8 cpu_core)
{
    return counters_of(cpu_core) != nullptr;
}

void profile_sample(S8 cpu_core, S8 position)
{
    S8 *table = counters[static_cast<size_t>(cpu_core)].load(std::memory_order_relaxed);
    if (table != nullptr) std::atomic_ref<S8>(table[position]).fetch_add(1, std::memory_order_relaxed);
}

std::string profile_text()
{
    std::string text;
    std::map<S8, row> all;
    int cpus = 0;
    for (size_t c = 0; c < counters.size(); c++) {
        const S8 *table = counters[c].load(std::memory_order_acquire);
        if (table == nullptr) continue;
        std::map<S8, row> rows;
        add_counts(table, rows);
        add_counts(table, all);
        text += table_text("CPU " + std::to_string(c), rows);
        cpus++;
    }
    if (cpus > 1) text += table_text("all CPUs", all);
    return text;
}

void print_profile()
{
    std::string text = profile_text();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void release_profile()
{
    for (auto &slot : counters) std::free(slot.load());
    counters.clear();
}
