// Threads (one per CPU), the stack of calls, registers, variables, the data
// stack, expressions and changing values, while the program is stopped.
#include "debugger/dap_adapter.h"

#include "debugger/control.h"
#include "debugger/expression.h"
#include "debugger/symbols.h"
#include "debugger/value_format.h"
#include "debugger/words.h"
#include "lib-func/data_info.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// A variables reference names a CPU, a scope and, for the elements of a
// variable, the variable's index: ((cpu + 1) << 32) | (scope << 24) | index.
enum scope_kind : U1 {
    SCOPE_INT_REGISTERS = 1,
    SCOPE_DOUBLE_REGISTERS,
    SCOPE_VARIABLES,
    SCOPE_STACK,
    SCOPE_ELEMENTS,
};

constexpr S8 frames_per_cpu = 1000;       // frame ids: cpu * frames_per_cpu + depth
constexpr S8 stack_entries_shown = 512;

S8 reference(S8 cpu, U1 scope, S8 index = 0)
{
    return ((cpu + 1) << 32) | (static_cast<S8>(scope) << 24) | index;
}

struct decoded_reference {
    S8 cpu;
    U1 scope;
    S8 index;
};

bool decode(S8 ref, decoded_reference &d)
{
    if (ref <= 0) return false;
    d.cpu = (ref >> 32) - 1;
    d.scope = static_cast<U1>((ref >> 24) & 0xff);
    d.index = ref & 0xffffff;
    return d.cpu >= 0 && d.scope >= SCOPE_INT_REGISTERS && d.scope <= SCOPE_ELEMENTS;
}

// A variable's bytes lie inside data memory (debug files are checked when
// read; this keeps a look at them safe all the same).
bool variable_in_memory(const dap_adapter &a, const debug_variable &v)
{
    S8 size = type_element_size(v.type);
    S8 bytes;
    return size > 0 && v.count >= 0 && !__builtin_mul_overflow(v.count, size, &bytes) && v.address >= 0 &&
           v.address <= a.s.view.data_size - bytes;
}

json frame_at(dap_adapter &a, S8 cpu, S8 depth, S8 position)
{
    const debug_label *label = a.s.view.symbols != nullptr ? label_containing(*a.s.view.symbols, position) : nullptr;
    json frame = {{"id", cpu * frames_per_cpu + depth},
                  {"name", label != nullptr ? label->name : "position " + std::to_string(position)},
                  {"line", 0},
                  {"column", 0},
                  {"instructionPointerReference", std::to_string(position)}};
    S8 line = a.s.view.symbols != nullptr ? line_of(a.s.view, position) : 0;
    if (line > 0) {
        frame["line"] = client_line(a, line);
        frame["column"] = 1;
        frame["source"] = source_object(a);
    }
    return frame;
}

dap_reply threads(dap_adapter &, const json &)
{
    json list = json::array();
    for (S8 n = 0; n < control_cpu_count(); n++) {
        if (control_cpu_condition(n) != CPU_NOT_RUNNING) list.push_back({{"id", n + 1}, {"name", "CPU " + std::to_string(n)}});
    }
    if (list.empty()) list.push_back({{"id", 1}, {"name", "CPU 0"}});
    return {{{"threads", list}}, ""};
}

dap_reply stack_trace(dap_adapter &a, const json &args)
{
    S8 thread = arg_int(args, "threadId", 0);
    json frames = json::array();
    std::string error;
    if (a.running) return {json(), "the program is running"};
    cpu_state *cpu = thread_cpu(a, thread, error);
    if (cpu == nullptr) {
        // A CPU waiting in a service call shows where it waits.
        S8 position = control_cpu_position(thread - 1);
        if (position < 0) return {json(), error};
        frames.push_back(frame_at(a, thread - 1, 0, position));
        frames.back()["presentationHint"] = "label";
        return {{{"stackFrames", frames}, {"totalFrames", 1}}, ""};
    }
    S8 n = thread - 1;
    frames.push_back(frame_at(a, n, 0, cpu->ep));
    for (S8 i = cpu->jumpstack_ind, depth = 1; i >= 0; i--, depth++)
        frames.push_back(frame_at(a, n, depth, call_site(a.s.view, cpu->jumpstack[i])));
    S8 total = static_cast<S8>(frames.size());
    S8 start = arg_int(args, "startFrame", 0), levels = arg_int(args, "levels", 0);
    if (start > 0 || levels > 0) {
        json part = json::array();
        for (S8 i = start; i < total && (levels <= 0 || i < start + levels); i++) part.push_back(frames[static_cast<size_t>(i)]);
        frames = part;
    }
    return {{{"stackFrames", frames}, {"totalFrames", total}}, ""};
}

dap_reply scopes(dap_adapter &a, const json &args)
{
    S8 frame = arg_int(args, "frameId", -1);
    if (frame < 0) return {json(), "no frame given"};
    S8 cpu = frame / frames_per_cpu;
    json list = json::array({
        {{"name", "Integer registers"}, {"variablesReference", reference(cpu, SCOPE_INT_REGISTERS)}, {"namedVariables", 256}, {"expensive", false}},
        {{"name", "Double registers"}, {"variablesReference", reference(cpu, SCOPE_DOUBLE_REGISTERS)}, {"namedVariables", 256}, {"expensive", false}},
    });
    if (a.s.view.symbols != nullptr)
        list.push_back({{"name", "Variables"}, {"variablesReference", reference(cpu, SCOPE_VARIABLES)},
                        {"namedVariables", a.s.view.symbols->info.variables.size()}, {"expensive", false}});
    list.push_back({{"name", "Data stack"}, {"variablesReference", reference(cpu, SCOPE_STACK)}, {"expensive", false}});
    return {{{"scopes", list}}, ""};
}

json variable_entry(dap_adapter &a, S8 cpu, S8 index)
{
    const debug_variable &v = a.s.view.symbols->info.variables[static_cast<size_t>(index)];
    json entry = {{"name", v.name}, {"evaluateName", v.name}, {"memoryReference", std::to_string(v.address)},
                  {"type", std::string(1, data_type_letter(v.type)) + "[" + std::to_string(v.count) + "]"}};
    if (!variable_in_memory(a, v)) {
        entry["value"] = "(outside data memory)";
        entry["variablesReference"] = 0;
        return entry;
    }
    entry["value"] = format_elements(v.type, a.s.view.data + v.address, v.count);
    entry["variablesReference"] = v.count > 1 ? reference(cpu, SCOPE_ELEMENTS, index) : 0;
    if (v.count > 1) entry["indexedVariables"] = v.count;
    return entry;
}

dap_reply variables(dap_adapter &a, const json &args)
{
    decoded_reference d;
    if (!decode(arg_int(args, "variablesReference", 0), d)) return {json(), "no such variables reference"};
    if (a.running) return {json(), "the program is running"};
    json list = json::array();
    std::string error;
    cpu_state *cpu = control_stopped_cpu(d.cpu);
    switch (d.scope) {
    case SCOPE_INT_REGISTERS:
    case SCOPE_DOUBLE_REGISTERS:
        if (cpu == nullptr) return {json(), "CPU " + std::to_string(d.cpu) + " is not stopped"};
        for (int r = 0; r < 256; r++) {
            bool ints = d.scope == SCOPE_INT_REGISTERS;
            std::string name = (ints ? "r" : "f") + std::to_string(r);
            list.push_back({{"name", name}, {"evaluateName", name}, {"variablesReference", 0},
                            {"value", ints ? std::to_string(cpu->regi[r]) : format_double(cpu->regd[r])}});
        }
        break;
    case SCOPE_VARIABLES:
        if (a.s.view.symbols == nullptr) break;
        for (S8 i = 0; i < static_cast<S8>(a.s.view.symbols->info.variables.size()); i++) list.push_back(variable_entry(a, d.cpu, i));
        break;
    case SCOPE_ELEMENTS: {
        if (a.s.view.symbols == nullptr || d.index >= static_cast<S8>(a.s.view.symbols->info.variables.size())) return {json(), "no such variable"};
        const debug_variable &v = a.s.view.symbols->info.variables[static_cast<size_t>(d.index)];
        if (!variable_in_memory(a, v)) break;
        S8 size = type_element_size(v.type);
        S8 start = arg_int(args, "start", 0), count = arg_int(args, "count", 0);
        if (start < 0) start = 0;
        if (count <= 0 || count > v.count - start) count = v.count - start;
        for (S8 i = start; i < start + count; i++) {
            std::string name = "[" + std::to_string(i) + "]";
            list.push_back({{"name", name}, {"evaluateName", v.name + name}, {"variablesReference", 0},
                            {"memoryReference", std::to_string(v.address + i * size)},
                            {"value", format_element(v.type, a.s.view.data + v.address + i * size)}});
        }
        break;
    }
    case SCOPE_STACK: {
        if (cpu == nullptr) return {json(), "CPU " + std::to_string(d.cpu) + " is not stopped"};
        S8 depth = cpu->sp_top - cpu->sp;
        S8 sp = stack_pointer_address(a.s.view, *cpu);
        for (S8 i = 0; i + 8 <= depth && i / 8 < stack_entries_shown; i += 8) {
            U8 value = 0;
            for (S8 k = 0; k < 8; k++) value = value << 8 | cpu->sp[i + k];
            list.push_back({{"name", "sp+" + std::to_string(i)}, {"variablesReference", 0},
                            {"memoryReference", std::to_string(sp + i)}, {"value", std::to_string(static_cast<S8>(value))}});
        }
        if (depth % 8 != 0)
            list.push_back({{"name", "bytes"}, {"variablesReference", 0},
                            {"value", std::to_string(depth % 8) + " more below the top"}});
        break;
    }
    default: break;
    }
    return {{{"variables", list}}, ""};
}

// The CPU a frame id belongs to, or the current CPU without one.
S8 cpu_of_frame(dap_adapter &a, const json &args)
{
    S8 frame = arg_int(args, "frameId", -1);
    return frame >= 0 ? frame / frames_per_cpu : a.s.current_cpu;
}

dap_reply evaluate(dap_adapter &a, const json &args)
{
    std::string text = trim(arg_string(args, "expression"));
    expression e;
    std::string error, value;
    const cpu_state *cpu = a.running ? nullptr : control_stopped_cpu(cpu_of_frame(a, args));
    if (!parse_expression(text, a.s.view.symbols, e, error) ||
        !format_print(e, cpu, a.s.view, value, error))
        return {json(), error};
    // format_print writes "NAME = VALUE" or "NAME: TYPE at A = VALUE": the client shows the value alone.
    size_t equals = value.find(" = ");
    json body = {{"result", equals == std::string::npos ? value : value.substr(equals + 3)}, {"variablesReference", 0}};
    S8 address, length;
    std::string unused;
    if ((e.kind == EXPR_VARIABLE || e.kind == EXPR_ELEMENT) && expression_address(e, cpu, a.s.view, address, length, unused))
        body["memoryReference"] = std::to_string(address);
    return {body, ""};
}

bool parse_double(const std::string &text, F8 &value)
{
    if (text.empty()) return false;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// Writes value (as text) into an element of the given type at p.
bool store_element(U1 type, U1 *p, const std::string &text, std::string &shown, std::string &error)
{
    if (type == DOUBLEFLOAT) {
        F8 value;
        if (!parse_double(text, value)) {
            error = "not a number: " + text;
            return false;
        }
        std::memcpy(p, &value, 8);
    } else {
        S8 value;
        if (!parse_number(text, value)) {
            error = "not a whole number: " + text;
            return false;
        }
        S8 size = type_element_size(type);
        if (size < 8 && (value < -(S8{1} << (size * 8 - 1)) || value >= (S8{1} << (size * 8)))) {
            error = text + " does not fit in " + std::to_string(size) + (size == 1 ? " byte" : " bytes");
            return false;
        }
        U8 bits = static_cast<U8>(value);
        switch (size) {
        case 1: *p = static_cast<U1>(bits); break;
        case 2: { U2 v = static_cast<U2>(bits); std::memcpy(p, &v, 2); break; }
        case 4: { uint32_t v = static_cast<uint32_t>(bits); std::memcpy(p, &v, 4); break; }
        default: std::memcpy(p, &bits, 8); break;
        }
    }
    shown = format_element(type, p);
    return true;
}

dap_reply set_variable(dap_adapter &a, const json &args)
{
    decoded_reference d;
    if (!decode(arg_int(args, "variablesReference", 0), d)) return {json(), "no such variables reference"};
    if (a.running) return {json(), "the program is running"};
    std::string name = trim(arg_string(args, "name")), text = trim(arg_string(args, "value")), shown, error;
    cpu_state *cpu = control_stopped_cpu(d.cpu);
    S8 number;
    switch (d.scope) {
    case SCOPE_INT_REGISTERS:
        if (cpu == nullptr || name.size() < 2 || !parse_number(name.substr(1), number) || number < 0 || number > 255)
            return {json(), "no such register: " + name};
        if (!parse_number(text, cpu->regi[number])) return {json(), "not a whole number: " + text};
        return {{{"value", std::to_string(cpu->regi[number])}}, ""};
    case SCOPE_DOUBLE_REGISTERS:
        if (cpu == nullptr || name.size() < 2 || !parse_number(name.substr(1), number) || number < 0 || number > 255)
            return {json(), "no such register: " + name};
        if (!parse_double(text, cpu->regd[number])) return {json(), "not a number: " + text};
        return {{{"value", format_double(cpu->regd[number])}}, ""};
    case SCOPE_VARIABLES:
    case SCOPE_ELEMENTS: {
        if (a.s.view.symbols == nullptr) return {json(), "no debug information: no variables"};
        const debug_variable *v = nullptr;
        S8 index = 0;
        if (d.scope == SCOPE_VARIABLES) {
            v = find_variable(*a.s.view.symbols, name);
        } else if (d.index < static_cast<S8>(a.s.view.symbols->info.variables.size())) {
            v = &a.s.view.symbols->info.variables[static_cast<size_t>(d.index)];
            if (name.size() < 3 || name.front() != '[' || name.back() != ']' ||
                !parse_number(name.substr(1, name.size() - 2), index))
                return {json(), "not an element: " + name};
        }
        if (v == nullptr || !variable_in_memory(a, *v)) return {json(), "no such variable: " + name};
        if (index < 0 || index >= v->count) return {json(), "no element " + std::to_string(index) + " in " + v->name};
        if (d.scope == SCOPE_VARIABLES && v->count != 1) return {json(), "set the elements of " + v->name + " one by one"};
        U1 *p = a.s.view.data + v->address + index * type_element_size(v->type);
        if (!store_element(v->type, p, text, shown, error)) return {json(), error};
        return {{{"value", shown}}, ""};
    }
    default: return {json(), "the data stack is changed through memory"};
    }
}
} // namespace

const dap_request_row dap_inspect_requests[] = {
    {"threads", threads, true},
    {"stackTrace", stack_trace, true},
    {"scopes", scopes, true},
    {"variables", variables, true},
    {"evaluate", evaluate, true},
    {"setVariable", set_variable, true},
};
const S8 dap_inspect_requests_ind = sizeof dap_inspect_requests / sizeof dap_inspect_requests[0] - 1;

cpu_state *thread_cpu(dap_adapter &a, S8 thread_id, std::string &error)
{
    if (a.running) {
        error = "the program is running";
        return nullptr;
    }
    cpu_state *cpu = thread_id >= 1 ? control_stopped_cpu(thread_id - 1) : nullptr;
    if (cpu == nullptr) error = "thread " + std::to_string(thread_id) + " (CPU " + std::to_string(thread_id - 1) + ") is not stopped";
    return cpu;
}

json source_object(const dap_adapter &a)
{
    std::string name = a.source_path.substr(a.source_path.rfind('/') + 1);
    return {{"name", name}, {"path", a.source_path}};
}
