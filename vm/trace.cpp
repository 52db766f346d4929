#include "vm/trace.h"

#include "format/code.h"
#include "format/opcodes.h"
#include "vm/instruction_text.h"
#include "vm/source_map.h"
#include "vm/state.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::atomic<S8> remaining{-1};
S8 limit = -1;
// Lines opened and not yet printed, on all CPUs; the end of a limited trace
// waits for them, so that each still shows what its instruction wrote.
std::atomic<S8> open_lines{0};
std::atomic<bool> limit_reached{false};
std::atomic<bool> end_noticed{false};

// Prints the notice of the limit once, after the last open line.
void notice_end_when_done()
{
    if (!limit_reached || open_lines.load() != 0 || end_noticed.exchange(true)) return;
    std::fprintf(stderr, "trace: limit of %lli instructions reached\n", static_cast<long long>(limit));
}

// The line of this thread's CPU whose instruction is running: its text so
// far and the registers before the instruction.
struct pending_line {
    bool open = false;
    S8 position = 0;
    std::string text;
    S8 regi[256];
    F8 regd[256];
};
thread_local pending_line pending;

std::string double_text(F8 d)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

void append_register(std::string &text, bool &first, char kind, int number, const std::string &value)
{
    text += first ? "  -> " : ", ";
    first = false;
    text += kind;
    text += std::to_string(number) + " = " + value;
}

// Appends the registers the pending instruction wrote and prints its line;
// completed is false when the instruction ended its CPU instead.
void finish_line(const cpu_state &cpu, bool completed)
{
    if (!pending.open) return;
    pending.open = false;
    // The register the instruction writes whatever its value shows even when unchanged.
    const U1 op = code[pending.position];
    const U1 written = completed ? instruction_fact.written[op] : 0;
    int forced = written != 0 ? operand_byte(code, pending.position, written) : -1;
    U1 forced_kind = written != 0 ? opcode[op].type[written - 1] : static_cast<U1>(ARG_NONE);
    bool first = true;
    for (int r = 0; r < 256; r++) {
        if (cpu.regi[r] != pending.regi[r] || (forced_kind == ARG_IREG && forced == r))
            append_register(pending.text, first, 'I', r, std::to_string(cpu.regi[r]));
    }
    for (int r = 0; r < 256; r++) {
        // Compared bit for bit: a NaN written over a NaN is no change, 0.0 over -0.0 is.
        bool changed = std::memcmp(&cpu.regd[r], &pending.regd[r], sizeof(F8)) != 0;
        if (changed || (forced_kind == ARG_DREG && forced == r))
            append_register(pending.text, first, 'D', r, double_text(cpu.regd[r]));
    }
    pending.text += '\n';
    std::fwrite(pending.text.data(), 1, pending.text.size(), stderr);
    open_lines.fetch_sub(1);
    notice_end_when_done();
}

void open_line(const cpu_state &cpu)
{
    pending.open = true;
    pending.position = cpu.ep;
    pending.text = "CPU " + std::to_string(cpu.cpu_core) + "  " + std::to_string(cpu.ep) + "  ";
    if (source_line(cpu.ep) > 0) pending.text += position_text(cpu.ep) + "  ";
    pending.text += instruction_text(cpu.ep);
    std::memcpy(pending.regi, cpu.regi, sizeof pending.regi);
    std::memcpy(pending.regd, cpu.regd, sizeof pending.regd);
}

} // namespace

void set_trace_limit(S8 count)
{
    limit = count;
    remaining = count;
    open_lines = 0;
    limit_reached = false;
    end_noticed = false;
}

void trace_instruction(const cpu_state &cpu)
{
    finish_line(cpu, true);
    if (limit_reached) return;
    // Counted as open before it takes its share of the limit, so that the
    // notice cannot come before it.
    open_lines.fetch_add(1);
    if (limit >= 0 && remaining.fetch_sub(1) <= 0) {
        limit_reached = true;
        open_lines.fetch_sub(1);
        notice_end_when_done();
        return;
    }
    open_line(cpu);
}

bool trace_finished()
{
    return limit_reached && open_lines.load() == 0;
}

void trace_cpu_end(const cpu_state &cpu)
{
    finish_line(cpu, false);
}
