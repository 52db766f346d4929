// Fuzz target: the debug adapter's requests. The input is a stream of
// Content-Length frames; each body is answered as w5db --dap answers it,
// against a small program loaded once (squares, with its debug file) and
// never started, so the requests reach breakpoints, expressions, the
// disassembly and data memory. Requests that would run or end the program
// are left out.
#include "debugger/dap_adapter.h"
#include "debugger/stop_table.h"
#include "fuzz/scratch_dir.h"
#include "protocol/jsonrpc_frame.h"
#include "vm/modules.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {
const std::set<std::string> starting_requests = {
    "launch", "configurationDone", "continue", "next", "stepIn", "stepOut", "pause", "terminate", "disconnect",
};

dap_adapter &adapter()
{
    static dap_adapter *a = [] {
        make_scratch_dir();
        std::string source = scratch_path("squares.w5asm");
        std::string command = std::string("cp " W5_TEST_PROGRAMS "/squares.w5asm ") + source + " && cd " +
                              scratch_path("") + " && " W5_ASSEMBLER " squares >/dev/null";
        if (std::system(command.c_str()) != 0) std::abort();
        init_modules();
        auto *made = new dap_adapter;
        made->protocol_out = std::fopen("/dev/null", "w");
        handle_message(*made, R"({"seq":1,"type":"request","command":"initialize","arguments":{}})");
        std::string launch = R"({"seq":2,"type":"request","command":"launch","arguments":{"program":")" +
                             scratch_path("squares") + R"(","vmOptions":["-q","-C","2","-S","1000"]}})";
        handle_message(*made, launch);
        if (!made->launched) std::abort();
        return made;
    }();
    return *a;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    dap_adapter &a = adapter();
    FILE *in = fmemopen(const_cast<uint8_t *>(bytes), size, "rb");
    if (in == nullptr) return 0;
    frame_reader reader{in, 1 << 16};
    std::string body, error;
    for (;;) {
        frame_result r = read_frame(reader, body, error);
        if (r == FRAME_END) break;
        if (r == FRAME_BAD) continue;
        json message = json::parse(body, nullptr, false);
        if (message.is_object() && starting_requests.count(arg_string(message, "command")) != 0) continue;
        handle_message(a, body);
    }
    std::fclose(in);
    // Each input starts from the loaded program without breakpoints.
    delete_all_stops(a.s.stops);
    a.breakpoints.clear();
    return 0;
}
