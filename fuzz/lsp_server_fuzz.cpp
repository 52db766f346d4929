// Fuzz target: the byte stream an editor sends the language server, frames
// and messages alike, served until the stream or the session ends.
#include "lsp/server.h"
#include "protocol/jsonrpc_frame.h"

#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size == 0) return 0;
    std::vector<uint8_t> copy(bytes, bytes + size);
    FILE *in = fmemopen(copy.data(), copy.size(), "r");
    FILE *out = std::fopen("/dev/null", "w");
    if (!in || !out) __builtin_trap();
    lsp_server s;
    s.out = out;
    // A small bound on bodies, so that a large Content-Length is passed over too.
    frame_reader reader{in, 1 << 16};
    std::string body, error;
    while (!s.exited) {
        const frame_result got = read_frame(reader, body, error);
        if (got == FRAME_END) break;
        if (got == FRAME_BAD) answer_bad_frame(s, error);
        else handle_message(s, body);
    }
    std::fclose(in);
    std::fclose(out);
    return 0;
}
