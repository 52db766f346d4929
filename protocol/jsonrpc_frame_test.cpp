#include "protocol/jsonrpc_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct step {
    frame_result result;
    std::string body;    // FRAME_OK: the body; otherwise a piece of the error
};

// Reads every frame of a stream until its end, the end included.
std::vector<step> read_all(const std::string &stream, size_t max_body = default_max_frame_body)
{
    std::string copy = stream + '\0';   // fmemopen refuses an empty buffer
    FILE *in = fmemopen(copy.data(), stream.size(), "r");
    frame_reader reader{in, max_body};
    std::vector<step> steps;
    for (;;) {
        std::string body, error;
        const frame_result r = read_frame(reader, body, error);
        steps.push_back({r, r == FRAME_OK ? body : error});
        if (r == FRAME_END || steps.size() > 20) break;
    }
    std::fclose(in);
    return steps;
}

std::string frame(const std::string &body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

TEST(JsonRpcFrame, ReadsWellFormedFrames)
{
    const std::vector<step> expected = {{FRAME_OK, "{\"a\":1}"}, {FRAME_OK, ""}, {FRAME_OK, "xyz"}, {FRAME_END, ""}};
    const std::string variants[] = {
        frame("{\"a\":1}") + frame("") + frame("xyz"),
        // header names in any case, other headers, LF alone, blank lines between frames
        "content-length: 7\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n{\"a\":1}"
        "\r\n\r\nCONTENT-LENGTH:0\n\nContent-Length:  3 \r\n\r\nxyz",
    };
    for (const std::string &stream : variants) {
        const std::vector<step> steps = read_all(stream);
        ASSERT_EQ(steps.size(), expected.size()) << stream;
        for (size_t i = 0; i < steps.size(); i++) {
            EXPECT_EQ(steps[i].result, expected[i].result) << stream << " frame " << i;
            EXPECT_EQ(steps[i].body, expected[i].body) << stream << " frame " << i;
        }
    }
}

// A broken frame is reported and passed over; the frame after it is read.
TEST(JsonRpcFrame, PassesOverBrokenFrames)
{
    const std::string next = frame("next");
    const struct {
        std::string stream;
        std::string error;
    } cases[] = {
        {"Content-Type: x\r\n\r\n" + next, "without Content-Length"},
        {"Content-Length: 12a\r\n\r\n" + next, "no length"},
        {"Content-Length: -4\r\n\r\n" + next, "no length"},
        {"Content-Length: 99999999999999999999999999\r\n\r\n" + next, "no length"},
        {"Content-Length: 3\r\nContent-Length: 4\r\n\r\n" + next, "no length"},
        {"Content-Length: 3\r\nno colon here\r\n\r\nabc" + next, "without a colon"},
        {"Content-Length: 3\r\nX: " + std::string(5000, 'x') + "\r\n\r\nabc" + next, "longer than 1024"},
    };
    for (const auto &c : cases) {
        const std::vector<step> steps = read_all(c.stream);
        ASSERT_EQ(steps.size(), 3u) << c.stream;
        EXPECT_EQ(steps[0].result, FRAME_BAD) << c.stream;
        EXPECT_NE(steps[0].body.find(c.error), std::string::npos) << steps[0].body;
        EXPECT_EQ(steps[1].result, FRAME_OK) << c.stream;
        EXPECT_EQ(steps[1].body, "next");
        EXPECT_EQ(steps[2].result, FRAME_END);
    }
}

TEST(JsonRpcFrame, BoundsHeadersAndBody)
{
    // A body above the bound is dropped by its length, the next frame read.
    std::vector<step> steps = read_all(frame(std::string(100, 'b')) + frame("ok"), 64);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].result, FRAME_BAD);
    EXPECT_NE(steps[0].body.find("100 bytes, more than 64"), std::string::npos);
    EXPECT_EQ(steps[1].body, "ok");

    // Too many header lines: passed over up to the empty line.
    std::string many;
    for (int i = 0; i < 40; i++) many += "X-" + std::to_string(i) + ": 1\r\n";
    steps = read_all("Content-Length: 2\r\n" + many + "\r\nok" + frame("ok"));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].result, FRAME_BAD);
    EXPECT_NE(steps[0].body.find("more than 32 header lines"), std::string::npos);
    EXPECT_EQ(steps[1].body, "ok");
}

TEST(JsonRpcFrame, TellsWhereTheStreamWasCut)
{
    const struct {
        std::string stream;
        std::string error;
    } cases[] = {
        {"", ""},
        {"\r\n\r\n", ""},
        {"Content-Length: 10\r\n", "inside a frame's header"},
        {"Content-Length: 10\r\n\r\nabc", "inside a frame's body"},
        {"Content-Length: 100000\r\n\r\nabc", "inside a frame's body"},
    };
    for (const auto &c : cases) {
        const std::vector<step> steps = read_all(c.stream, 1000);
        ASSERT_EQ(steps.size(), 1u) << c.stream;
        EXPECT_EQ(steps[0].result, FRAME_END);
        if (c.error.empty()) EXPECT_EQ(steps[0].body, "");
        else EXPECT_NE(steps[0].body.find(c.error), std::string::npos) << steps[0].body;
    }
}

TEST(JsonRpcFrame, WritesOneFrameAndReadsItBack)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    ASSERT_TRUE(write_frame(out, "{\"jsonrpc\":\"2.0\"}"));
    ASSERT_TRUE(write_frame(out, ""));
    std::fclose(out);
    const std::string written(buffer, size);
    std::free(buffer);
    EXPECT_EQ(written, "Content-Length: 17\r\n\r\n{\"jsonrpc\":\"2.0\"}Content-Length: 0\r\n\r\n");
    const std::vector<step> steps = read_all(written);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].body, "{\"jsonrpc\":\"2.0\"}");
}

} // namespace
