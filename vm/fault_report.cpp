#include "vm/fault_report.h"

#include "format/code.h"
#include "format/opcodes.h"
#include "vm/memory_bounds.h"
#include "vm/source_map.h"
#include "vm/state.h"

#include <cstdio>
#include <cstring>

namespace {

// Calls listed at most, innermost first.
constexpr S8 backtrace_depth = 10;

// Code positions below the header are no instruction: the CPU failed before its first.
bool has_position(S8 position)
{
    return position >= object_code_start;
}

// The label of the routine that the call at site jumps to, when it names one (jsr, not jsra).
const char *callee_label(S8 site)
{
    if (label_field(code[site]) == 0) return nullptr;
    return label_at(label_target(code, site));
}

// The routine the call at depth k of the return stack was made from: the
// target of the call one level further out, or else the last label before it.
const char *caller_label(const cpu_state &cpu, S8 k, S8 site)
{
    if (k > 0) {
        S8 outer = call_site(cpu.jumpstack[k - 1]);
        if (const char *name = outer >= 0 ? callee_label(outer) : nullptr) return name;
    }
    return label_before(site);
}

// Where the report's lines say they are: "prog.w5asm:7: ", "prog.w5obj: code position 44: " or "prog.w5obj: ".
std::string place_of(const cpu_state &cpu)
{
    if (!has_position(cpu.ep)) return object_file_path() + ": ";
    if (source_line(cpu.ep) > 0) return position_text(cpu.ep) + ": ";
    return object_file_path() + ": " + position_text(cpu.ep) + ": ";
}

std::string error_line(const cpu_state &cpu)
{
    return place_of(cpu) + "error: " + cpu.fault + " (CPU " + std::to_string(cpu.cpu_core) + ")\n";
}

} // namespace

S8 call_site(S8 ret)
{
    return call_returning_to(code, code_starts, code_size, ret);
}

std::string fault_report_text(const cpu_state &cpu)
{
    std::string text = error_line(cpu);
    if (has_position(cpu.ep)) {
        if (const char *source = source_text(source_line(cpu.ep))) text += std::string("    ") + source + "\n";
    }
    if (std::strncmp(cpu.fault, "memory_bounds:", 14) == 0) {
        std::string explanation = bounds_refusal_explanation();
        if (!explanation.empty()) text += place_of(cpu) + "note: " + explanation + "\n";
    }
    S8 shown = 0;
    for (S8 k = cpu.jumpstack_ind; k >= 0; k--, shown++) {
        if (shown == backtrace_depth) {
            text += "... and " + std::to_string(k + 1) + " more calls\n";
            break;
        }
        S8 site = call_site(cpu.jumpstack[k]);
        if (site < 0) {
            text += "returns to code position " + std::to_string(cpu.jumpstack[k]) + "\n";
            continue;
        }
        text += "called from " + position_text(site);
        if (const char *name = caller_label(cpu, k, site)) text += std::string(" (") + name + ")";
        text += "\n";
    }
    // The record stays this run's until the thread end marks the CPU stopped.
    const struct threaddata &record = threaddata[cpu.cpu_core];
    if (record.started_from != 0) {
        text += "started by CPU " + std::to_string(record.starter) + " at " + position_text(record.started_from) + "\n";
    }
    return text;
}

void report_fault(const cpu_state &cpu)
{
    std::string text = fault_report_text(cpu);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
