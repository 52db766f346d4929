#include "debugger/dap_adapter.h"

#include "debugger/control.h"
#include "debugger/dap_output.h"
#include "protocol/json_depth.h"
#include "protocol/jsonrpc_frame.h"
#include "vm/config.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
const dap_request_row *find_request(const std::string &command)
{
    struct group { const dap_request_row *rows; S8 last; };
    const group groups[] = {
        {dap_run_requests, dap_run_requests_ind},
        {dap_breakpoint_requests, dap_breakpoint_requests_ind},
        {dap_inspect_requests, dap_inspect_requests_ind},
        {dap_memory_requests, dap_memory_requests_ind},
    };
    for (const group &g : groups) {
        for (S8 i = 0; i <= g.last; i++) {
            if (command == g.rows[i].command) return &g.rows[i];
        }
    }
    return nullptr;
}

void send_message(dap_adapter &a, json message)
{
    std::lock_guard<std::mutex> lock(a.write_mutex);
    message["seq"] = a.next_seq++;
    // Program output may hold bytes that are no UTF-8: they are replaced, not refused.
    write_frame(a.protocol_out, message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void respond(dap_adapter &a, S8 request_seq, const std::string &command, const dap_reply &reply)
{
    json message = {{"type", "response"}, {"request_seq", request_seq}, {"command", command},
                    {"success", reply.error.empty()}};
    if (!reply.error.empty()) {
        message["message"] = reply.error;
        message["body"] = {{"error", {{"id", 1}, {"format", reply.error}, {"showUser", false}}}};
    } else if (!reply.body.is_null()) {
        message["body"] = reply.body;
    }
    send_message(a, std::move(message));
}

} // namespace

void handle_message(dap_adapter &a, const std::string &text)
{
    // A value nested too deep would overflow the stack of the recursive
    // functions that copy and print it: such a message is read only to its
    // top levels, for the request to answer with an error.
    bool too_deep = !json_nesting_within(text);
    json message = too_deep ? json::parse(text, [](int depth, json::parse_event_t, json &) { return depth < 2; }, false)
                            : json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        respond(a, 0, "", {json(), "the message is not a JSON object"});
        return;
    }
    S8 seq = arg_int(message, "seq", 0);
    a.request_seq = seq;
    std::string command = arg_string(message, "command");
    if (arg_string(message, "type") != "request" || command.empty()) {
        respond(a, seq, command, {json(), "not a request"});
        return;
    }
    if (too_deep) {
        respond(a, seq, command, {json(), "the message nests deeper than " + std::to_string(max_json_depth) + " levels"});
        return;
    }
    const dap_request_row *row = find_request(command);
    if (row == nullptr) {
        respond(a, seq, command, {json(), "unknown request '" + command + "'"});
        return;
    }
    if (row->needs_program && !a.launched) {
        respond(a, seq, command, {json(), "no program: launch one first"});
        return;
    }
    const json &arguments = arg_object(message, "arguments");
    dap_reply reply;
    try {
        reply = row->handler(a, arguments);
    } catch (const json::exception &e) {
        reply = {json(), std::string("bad arguments: ") + e.what()};
    }
    respond(a, seq, command, reply);
    if (command == "launch" && reply.error.empty()) send_event(a, "initialized", json::object());
}

namespace {

// Keeps the streams of the protocol apart from the program's: the client's
// input and output move to descriptors of their own, the program reads
// /dev/null and writes into pipes that become output events.
bool take_protocol_streams(dap_adapter &a, FILE *&protocol_in)
{
    for (int fd = 0; fd < 3; fd++) {
        a.client_fds[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (a.client_fds[fd] < 0) return false;
    }
    protocol_in = fdopen(a.client_fds[0], "r");
    a.protocol_out = fdopen(a.client_fds[1], "w");
    if (protocol_in == nullptr || a.protocol_out == nullptr) return false;
    // Nothing is read ahead, so that a hand-over leaves every later request to the new process.
    setvbuf(protocol_in, nullptr, _IONBF, 0);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, 0) < 0) return false;
    close(null);
    return capture_program_output(a);
}
} // namespace

S8 arg_int(const json &j, const char *key, S8 fallback)
{
    if (!j.is_object()) return fallback;
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (it->is_number_integer()) return it->get<S8>();
    if (it->is_number_unsigned()) {
        U8 value = it->get<U8>();
        return value > static_cast<U8>(INT64_MAX) ? fallback : static_cast<S8>(value);
    }
    return fallback;
}

bool arg_bool(const json &j, const char *key, bool fallback)
{
    if (!j.is_object()) return fallback;
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string arg_string(const json &j, const char *key, const std::string &fallback)
{
    if (!j.is_object()) return fallback;
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

const json &arg_object(const json &j, const char *key)
{
    static const json empty = json::object();
    if (!j.is_object()) return empty;
    auto it = j.find(key);
    return it != j.end() && it->is_object() ? *it : empty;
}

const json &arg_array(const json &j, const char *key)
{
    static const json empty = json::array();
    if (!j.is_object()) return empty;
    auto it = j.find(key);
    return it != j.end() && it->is_array() ? *it : empty;
}

S8 client_line(const dap_adapter &a, S8 line)
{
    return a.lines_start_at_1 ? line : line - 1;
}

S8 adapter_line(const dap_adapter &a, S8 line)
{
    return a.lines_start_at_1 ? line : line + 1;
}

void send_event(dap_adapter &a, const std::string &event, const json &body)
{
    send_message(a, {{"type", "event"}, {"event", event}, {"body", body}});
}

std::string hand_over_launch(dap_adapter &a, const json &launch_arguments)
{
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "can't find this program's own file";
    std::string path(self, static_cast<size_t>(length));
    path = path.substr(0, path.rfind('/') + 1) + (bounds_build ? "w5db" : "w5db-bounds");
    std::string arguments = launch_arguments.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string seq = std::to_string(a.request_seq), next = std::to_string(a.next_seq);
    const char *lines = a.lines_start_at_1 ? "1" : "0";
    std::vector<char *> argv = {path.data(), const_cast<char *>("--dap"), const_cast<char *>("--launched"),
                                seq.data(), next.data(), const_cast<char *>(lines), arguments.data(), nullptr};
    std::fflush(a.protocol_out);
    std::fflush(stdout);
    std::fflush(stderr);
    int ours[3];
    for (int fd = 0; fd < 3; fd++) {
        ours[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        dup2(a.client_fds[fd], fd);
    }
    execv(path.c_str(), argv.data());
    std::string reason = "can't run " + path + ": " + std::strerror(errno);
    for (int fd = 0; fd < 3; fd++) {
        dup2(ours[fd], fd);
        close(ours[fd]);
    }
    return reason;
}

int run_debug_adapter(int argc, char **argv)
{
    dap_adapter a;
    FILE *protocol_in = nullptr;
    if (!take_protocol_streams(a, protocol_in)) {
        std::fprintf(stderr, "w5db: can't set up the streams of the debug adapter: %s\n", std::strerror(errno));
        return 1;
    }
    // Handed over by the other build: answer its launch request first.
    if (argc == 5 && std::strcmp(argv[0], "--launched") == 0) {
        a.next_seq = std::atoll(argv[2]);
        a.lines_start_at_1 = std::strcmp(argv[3], "0") != 0;
        json launch = {{"seq", std::atoll(argv[1])}, {"type", "request"}, {"command", "launch"},
                       {"arguments", json::parse(argv[4], nullptr, false)}};
        handle_message(a, launch.dump());
    }
    frame_reader reader{protocol_in};
    std::string body, error;
    while (!a.quit) {
        frame_result r = read_frame(reader, body, error);
        if (r == FRAME_END) break;
        if (r == FRAME_BAD) {
            respond(a, 0, "", {json(), "broken frame: " + error});
            continue;
        }
        handle_message(a, body);
    }
    end_debug_adapter(a);
    return 0;
}
