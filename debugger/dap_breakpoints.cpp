// Breakpoints by line, label and code position, and data breakpoints (the
// debugger's watchpoints), as the client sets them: each request replaces
// every breakpoint of its kind.
#include "debugger/dap_adapter.h"

#include "debugger/breakpoints.h"
#include "debugger/commands.h"
#include "debugger/control.h"
#include "debugger/expression.h"
#include "debugger/location.h"
#include "debugger/value_format.h"
#include "debugger/words.h"

namespace {
struct change_request {
    const json *args;
    U1 origin;
    json answer;
};

// Reads a hit condition: "5" or ">= 5" stops from the fifth hit on, "% 5" on
// every fifth; false for anything else.
bool parse_hit_condition(const std::string &text, dap_breakpoint &b, std::string &error)
{
    std::string rest = trim(text);
    b.hit_modulo = false;
    if (rest.empty()) return true;
    if (rest.compare(0, 2, ">=") == 0) rest = trim(rest.substr(2));
    else if (rest[0] == '%') {
        b.hit_modulo = true;
        rest = trim(rest.substr(1));
    }
    S8 count;
    if (!parse_number(rest, count) || count < 1) {
        error = "a hit count is N, >= N or % N with N at least 1, not '" + text + "'";
        return false;
    }
    b.hit_target = count;
    return true;
}

void remove_breakpoints(dap_adapter &a, U1 origin)
{
    for (size_t i = 0; i < a.breakpoints.size();) {
        if (a.breakpoints[i].origin == origin) {
            delete_stop(a.s.stops, a.breakpoints[i].number);
            a.breakpoints.erase(a.breakpoints.begin() + static_cast<long>(i));
        } else {
            i++;
        }
    }
}

json unverified(const std::string &message)
{
    return {{"verified", false}, {"message", message}};
}

// Adds a breakpoint of the client with its condition and hit count; the
// answer's breakpoint object. A hit count N waits in the engine's ignore
// count; "% N" is the adapter's to test.
json add_breakpoint(dap_adapter &a, const json &wanted, U1 origin, stop_entry entry)
{
    dap_breakpoint b{0, origin, 0, false, 0};
    std::string error;
    if (!parse_hit_condition(arg_string(wanted, "hitCondition"), b, error)) return unverified(error);
    b.number = add_stop_entry(a.s, entry, trim(arg_string(wanted, "condition")), error);
    if (b.number == 0) return unverified(error);
    if (!b.hit_modulo && b.hit_target > 1) set_ignore_count(a.s, b.number, b.hit_target - 1, error);
    a.breakpoints.push_back(b);
    return {{"id", b.number}, {"verified", true}};
}

json add_code_breakpoint(dap_adapter &a, const json &wanted, U1 origin, const std::string &where)
{
    location at;
    std::string error;
    if (!resolve_location(a.s.view, where, at, error)) return unverified(error);
    stop_entry entry{};
    entry.kind = STOP_BREAK;
    entry.position = at.position;
    entry.text = where;
    json answer = add_breakpoint(a, wanted, origin, entry);
    if (at.line > 0) answer["line"] = client_line(a, at.line);
    answer["instructionReference"] = std::to_string(at.position);
    return answer;
}

bool same_source(const dap_adapter &a, const json &source)
{
    std::string path = arg_string(source, "path");
    if (path.empty()) path = arg_string(source, "name");
    if (path == a.source_path) return true;
    // Clients may name it by a path of their own: the file names must agree.
    auto name = [](const std::string &p) { return p.substr(p.rfind('/') + 1); };
    return !a.source_path.empty() && name(path) == name(a.source_path);
}

void set_line_breakpoints(dap_adapter &a, void *context)
{
    change_request &c = *static_cast<change_request *>(context);
    remove_breakpoints(a, DAP_FROM_LINE);
    const json &source = arg_object(*c.args, "source");
    bool ours = a.s.view.symbols != nullptr && same_source(a, source);
    json answers = json::array();
    for (const json &wanted : arg_array(*c.args, "breakpoints")) {
        S8 line = arg_int(wanted, "line", 0);
        if (!ours) answers.push_back(unverified(a.s.view.symbols != nullptr ? "not a source of this program" : "no debug information: no lines"));
        else if (line < 1 - (a.lines_start_at_1 ? 0 : 1)) answers.push_back(unverified("no line given"));
        else answers.push_back(add_code_breakpoint(a, wanted, DAP_FROM_LINE, std::to_string(adapter_line(a, line))));
        if (ours) answers.back()["source"] = source_object(a);
    }
    control_update_flags();
    c.answer = {{"breakpoints", answers}};
}

void set_function_breakpoints(dap_adapter &a, void *context)
{
    change_request &c = *static_cast<change_request *>(context);
    remove_breakpoints(a, DAP_FROM_FUNCTION);
    json answers = json::array();
    for (const json &wanted : arg_array(*c.args, "breakpoints")) {
        std::string name = trim(arg_string(wanted, "name"));
        if (name.empty()) answers.push_back(unverified("no label given"));
        else answers.push_back(add_code_breakpoint(a, wanted, DAP_FROM_FUNCTION, name[0] == ':' ? name : ":" + name));
    }
    control_update_flags();
    c.answer = {{"breakpoints", answers}};
}

void set_instruction_breakpoints(dap_adapter &a, void *context)
{
    change_request &c = *static_cast<change_request *>(context);
    remove_breakpoints(a, DAP_FROM_INSTRUCTION);
    json answers = json::array();
    for (const json &wanted : arg_array(*c.args, "breakpoints")) {
        S8 base;
        S8 offset = arg_int(wanted, "offset", 0);
        if (!parse_number(arg_string(wanted, "instructionReference"), base) ||
            __builtin_add_overflow(base, offset, &base))
            answers.push_back(unverified("not a code position: " + arg_string(wanted, "instructionReference")));
        else answers.push_back(add_code_breakpoint(a, wanted, DAP_FROM_INSTRUCTION, std::string("*").append(std::to_string(base))));
    }
    control_update_flags();
    c.answer = {{"breakpoints", answers}};
}

void set_data_breakpoints(dap_adapter &a, void *context)
{
    change_request &c = *static_cast<change_request *>(context);
    remove_breakpoints(a, DAP_FROM_DATA);
    json answers = json::array();
    for (const json &wanted : arg_array(*c.args, "breakpoints")) {
        std::string access = arg_string(wanted, "accessType", "write");
        stop_entry entry{};
        std::string error;
        if (access != "write") answers.push_back(unverified("only writes are watched"));
        else if (!parse_watch(a.s, arg_string(wanted, "dataId"), entry, error)) answers.push_back(unverified(error));
        else answers.push_back(add_breakpoint(a, wanted, DAP_FROM_DATA, entry));
    }
    control_update_flags();
    c.answer = {{"breakpoints", answers}};
}

dap_reply change(dap_adapter &a, const json &args, void (*how)(dap_adapter &, void *))
{
    change_request c{&args, 0, json()};
    with_program_stopped(a, how, &c);
    return {c.answer, ""};
}

dap_reply set_breakpoints(dap_adapter &a, const json &args) { return change(a, args, set_line_breakpoints); }
dap_reply set_function(dap_adapter &a, const json &args) { return change(a, args, set_function_breakpoints); }
dap_reply set_instruction(dap_adapter &a, const json &args) { return change(a, args, set_instruction_breakpoints); }
dap_reply set_data(dap_adapter &a, const json &args) { return change(a, args, set_data_breakpoints); }

// Faults always stop the program; there are no filters to choose.
dap_reply set_exception_breakpoints(dap_adapter &, const json &)
{
    return {{{"breakpoints", json::array()}}, ""};
}

// What a data breakpoint on a variable, an element or an expression would watch.
dap_reply data_breakpoint_info(dap_adapter &a, const json &args)
{
    std::string name = trim(arg_string(args, "name"));
    std::string parent = arg_string(args, "parentName");
    std::string text = !name.empty() && name[0] == '[' && !parent.empty() ? parent + name : name;
    expression e;
    std::string error;
    S8 address, length;
    std::string unused;
    const cpu_state *cpu = a.running ? nullptr : stopped_cpu(a.s, unused);
    if (!parse_expression(text, a.s.view.symbols, e, error) ||
        !expression_address(e, cpu, a.s.view, address, length, error) ||
        (e.kind != EXPR_VARIABLE && e.kind != EXPR_ELEMENT)) {
        return {{{"dataId", nullptr}, {"description", error.empty() ? "only variables and elements can be watched" : error}}, ""};
    }
    return {{{"dataId", e.text},
             {"description", e.text + " (" + std::to_string(length) + " bytes at " + std::to_string(address) + ")"},
             {"accessTypes", json::array({"write"})},
             {"canPersist", true}},
            ""};
}
} // namespace

const dap_request_row dap_breakpoint_requests[] = {
    {"setBreakpoints", set_breakpoints, true},
    {"setFunctionBreakpoints", set_function, true},
    {"setInstructionBreakpoints", set_instruction, true},
    {"setDataBreakpoints", set_data, true},
    {"setExceptionBreakpoints", set_exception_breakpoints, false},
    {"dataBreakpointInfo", data_breakpoint_info, true},
};
const S8 dap_breakpoint_requests_ind = sizeof dap_breakpoint_requests / sizeof dap_breakpoint_requests[0] - 1;

dap_breakpoint *find_dap_breakpoint(dap_adapter &a, S4 number)
{
    for (dap_breakpoint &b : a.breakpoints) {
        if (b.number == number) return &b;
    }
    return nullptr;
}
