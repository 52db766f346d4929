// Content-Length framing of JSON-RPC messages on a byte stream, shared by the
// language server and the debug adapter: a block of "Name: value" header
// lines, each ended by CR LF, an empty line, then exactly Content-Length
// bytes of body. The reader knows nothing of the messages inside.
#ifndef W5_JSONRPC_FRAME_H
#define W5_JSONRPC_FRAME_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Bounds on what one frame may bring: a longer header line, more header
// lines or a larger body make the frame bad, and none is held in memory.
constexpr size_t max_frame_header_line = 1024;
constexpr size_t max_frame_header_lines = 32;
constexpr size_t default_max_frame_body = size_t{64} << 20;

enum frame_result {
    FRAME_OK,    // body holds the next message
    FRAME_BAD,   // a broken frame was passed over; error says why, reading may go on
    FRAME_END,   // the stream ended; error is empty between frames, else says where it was cut
};

struct frame_reader {
    FILE *in;
    size_t max_body = default_max_frame_body;
};

// Reads the next frame. A frame without a usable Content-Length is passed
// over up to the empty line after its headers; a body above max_body is read
// and dropped, so the stream stays in step with the sender's frames.
frame_result read_frame(frame_reader &reader, std::string &body, std::string &error);

// Writes one frame and flushes it; false when the stream refuses it.
bool write_frame(FILE *out, std::string_view body);

#endif
