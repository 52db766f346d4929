#include "vm/whereabouts.h"

#include "vm/instruction_text.h"
#include "vm/observe.h"
#include "vm/source_map.h"
#include "vm/state.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

namespace {

struct whereabouts {
    std::atomic<S8> position{-1};      // last noted instruction, -1 for none
    std::atomic<bool> in_service{false};
};

std::unique_ptr<whereabouts[]> records;
S8 record_count = 0;
std::atomic<bool> positions_followed{false};

whereabouts *record_of(S8 cpu_core)
{
    return cpu_core >= 0 && cpu_core < record_count ? &records[static_cast<size_t>(cpu_core)] : nullptr;
}

std::string where_text(S8 position)
{
    if (!is_instruction_start(position)) return position_text(position);
    return position_text(position) + ": " + instruction_text(position);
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

void show_whereabouts()
{
    std::string text;
    for (S8 n = 0; n < record_count; n++) {
        if (running_cpu(n) == nullptr) continue;
        const whereabouts &w = records[static_cast<size_t>(n)];
        S8 position = w.position.load(std::memory_order_relaxed);
        text += "CPU " + std::to_string(n) + ": ";
        if (w.in_service.load(std::memory_order_relaxed)) text += where_text(position) + " (in the service call)\n";
        else if (positions_followed && position >= 0) text += where_text(position) + "\n";
        else text += "running (its position is followed with -T or -P)\n";
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}
