#include "vm/whereabouts.h"

#include "vm/instruction_text.h"
#include "vm/observe.h"
#include "vm/source_map.h"
#include "vm/state.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct whereabouts {
    std::atomic<S8> position{-1};      // last noted instruction, -1 for none
    std::atomic<bool> in_service{false};
    std::atomic<bool> noted{false};    // position noted since the question turned the table
    // The offered dispatch table; the guard keeps it alive while the question turns it.
    std::mutex table_guard;
    std::atomic<void *> *table = nullptr;
    void *const *handlers = nullptr;
    void *note = nullptr;
};

std::unique_ptr<whereabouts[]> records;
S8 record_count = 0;
std::atomic<bool> positions_followed{false};
// Signalled by each note, for the question that waits for them.
std::mutex notes_mutex;
std::condition_variable notes_taken;
// How long the question waits for the computing CPUs to note their positions.
constexpr std::chrono::milliseconds note_wait{100};

whereabouts *record_of(S8 cpu_core)
{
    return cpu_core >= 0 && cpu_core < record_count ? &records[static_cast<size_t>(cpu_core)] : nullptr;
}

std::string where_text(S8 position)
{
    if (!is_instruction_start(position)) return position_text(position);
    return position_text(position) + ": " + instruction_text(position);
}

// Turns the table of every computing CPU to its note handler and waits until
// each has noted where it is, or until note_wait has passed. True for the
// CPUs that have noted.
std::vector<bool> ask_computing_cpus()
{
    std::vector<bool> asked(static_cast<size_t>(record_count), false);
    for (S8 n = 0; n < record_count; n++) {
        whereabouts &w = records[static_cast<size_t>(n)];
        if (running_cpu(n) == nullptr || w.in_service.load(std::memory_order_relaxed)) continue;
        std::lock_guard<std::mutex> lock(w.table_guard);
        if (w.table == nullptr) continue;
        w.noted.store(false, std::memory_order_relaxed);
        for (int i = 0; i < dispatch_entries; i++) w.table[i].store(w.note, std::memory_order_relaxed);
        asked[static_cast<size_t>(n)] = true;
    }
    auto all_noted = [&] {
        for (S8 n = 0; n < record_count; n++)
            if (asked[static_cast<size_t>(n)] && !records[static_cast<size_t>(n)].noted.load(std::memory_order_acquire))
                return false;
        return true;
    };
    std::unique_lock<std::mutex> lock(notes_mutex);
    notes_taken.wait_for(lock, note_wait, all_noted);
    for (S8 n = 0; n < record_count; n++)
        asked[static_cast<size_t>(n)] = asked[static_cast<size_t>(n)] && records[static_cast<size_t>(n)].noted.load(std::memory_order_acquire);
    return asked;
}

} // namespace

void prepare_whereabouts()
{
    records = std::make_unique<whereabouts[]>(static_cast<size_t>(max_cpu));
    record_count = max_cpu;
}

void note_position(const cpu_state &cpu)
{
    if (whereabouts *w = record_of(cpu.cpu_core)) w->position.store(cpu.ep, std::memory_order_relaxed);
}

void note_sampled_position(S8 cpu_core, S8 position)
{
    if (whereabouts *w = record_of(cpu_core)) w->position.store(position, std::memory_order_relaxed);
}

void set_positions_followed(bool followed)
{
    positions_followed = followed;
}

service_call::service_call(const cpu_state &cpu) : cpu_core(cpu.cpu_core)
{
    if (whereabouts *w = record_of(cpu_core)) {
        w->position.store(cpu.ep, std::memory_order_relaxed);
        w->in_service.store(true, std::memory_order_relaxed);
    }
}

service_call::~service_call()
{
    if (whereabouts *w = record_of(cpu_core)) w->in_service.store(false, std::memory_order_relaxed);
}

S8 service_call_position(S8 cpu_core)
{
    whereabouts *w = record_of(cpu_core);
    if (w == nullptr || !w->in_service.load(std::memory_order_relaxed)) return -1;
    return w->position.load(std::memory_order_relaxed);
}

void offer_dispatch_table(S8 cpu_core, std::atomic<void *> *table, void *const *handlers, void *note)
{
    whereabouts *w = record_of(cpu_core);
    if (w == nullptr) return;
    std::lock_guard<std::mutex> lock(w->table_guard);
    w->table = table;
    w->handlers = handlers;
    w->note = note;
}

void withdraw_dispatch_table(S8 cpu_core)
{
    whereabouts *w = record_of(cpu_core);
    if (w == nullptr) return;
    std::lock_guard<std::mutex> lock(w->table_guard);
    w->table = nullptr;
}

void note_running_position(S8 cpu_core, S8 ep)
{
    whereabouts *w = record_of(cpu_core);
    if (w == nullptr) return;
    // Only this CPU's thread changes its own table pointer, so it reads it unguarded.
    for (int i = 0; i < dispatch_entries; i++) w->table[i].store(w->handlers[i], std::memory_order_relaxed);
    w->position.store(ep, std::memory_order_relaxed);
    w->noted.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> lock(notes_mutex);
    notes_taken.notify_all();
}

void show_whereabouts()
{
    std::vector<bool> noted = ask_computing_cpus();
    std::string text;
    for (S8 n = 0; n < record_count; n++) {
        if (running_cpu(n) == nullptr) continue;
        const whereabouts &w = records[static_cast<size_t>(n)];
        S8 position = w.position.load(std::memory_order_relaxed);
        text += "CPU " + std::to_string(n) + ": ";
        if (w.in_service.load(std::memory_order_relaxed)) text += where_text(position) + " (in the service call)\n";
        else if ((noted[static_cast<size_t>(n)] || positions_followed) && position >= 0) text += where_text(position) + "\n";
        else text += "running (its position is followed with -T or -P)\n";
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}
