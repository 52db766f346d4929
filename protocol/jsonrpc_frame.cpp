#include "protocol/jsonrpc_frame.h"

#include <cctype>
#include <cstdint>

namespace {

enum line_result { LINE_OK, LINE_TOO_LONG, LINE_END };

// One header line without its line end (CR LF, or LF alone). A longer line
// than the bound is read to its end and reported, never kept.
line_result read_header_line(FILE *in, std::string &line)
{
    line.clear();
    bool too_long = false;
    for (;;) {
        const int c = getc_unlocked(in);
        if (c == EOF) return LINE_END;
        if (c == '\n') break;
        if (line.size() < max_frame_header_line) line.push_back(static_cast<char>(c));
        else too_long = true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return too_long ? LINE_TOO_LONG : LINE_OK;
}

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A decimal length of digits only; false for anything else or an overflow.
bool parse_length(std::string_view text, size_t &length)
{
    if (text.empty()) return false;
    length = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const size_t digit = static_cast<size_t>(c - '0');
        if (length > (SIZE_MAX - digit) / 10) return false;
        length = length * 10 + digit;
    }
    return true;
}

// Reads and drops length bytes; false when the stream ends first.
bool skip_bytes(FILE *in, size_t length)
{
    char chunk[4096];
    while (length > 0) {
        const size_t want = length < sizeof chunk ? length : sizeof chunk;
        const size_t got = std::fread(chunk, 1, want, in);
        length -= got;
        if (got < want) return false;
    }
    return true;
}

} // namespace

frame_result read_frame(frame_reader &reader, std::string &body, std::string &error)
{
    body.clear();
    error.clear();
    std::string line;
    bool have_length = false, length_ok = true;
    size_t length = 0, lines = 0;
    for (;;) {
        const line_result got = read_header_line(reader.in, line);
        if (got == LINE_END) {
            if (lines > 0 || !line.empty()) error = "the stream ended inside a frame's header";
            return FRAME_END;
        }
        if (got == LINE_OK && line.empty()) {
            if (lines == 0) continue;   // blank lines between frames
            break;
        }
        if (++lines > max_frame_header_lines) {
            error = "more than " + std::to_string(max_frame_header_lines) + " header lines";
            continue;
        }
        if (got == LINE_TOO_LONG) {
            error = "a header line longer than " + std::to_string(max_frame_header_line) + " bytes";
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            error = "a header line without a colon";
            continue;
        }
        if (!same_name(trimmed(std::string_view(line).substr(0, colon)), "Content-Length")) continue;
        size_t value = 0;
        if (!parse_length(trimmed(std::string_view(line).substr(colon + 1)), value) ||
            (have_length && value != length))
            length_ok = false;
        have_length = true;
        length = value;
    }
    if (!have_length || !length_ok) {
        if (error.empty()) error = have_length ? "a Content-Length that is no length" : "a frame without Content-Length";
        return FRAME_BAD;
    }
    if (error.empty() && length > reader.max_body)
        error = "a body of " + std::to_string(length) + " bytes, more than " + std::to_string(reader.max_body);
    if (!error.empty()) {
        // The body of a broken frame is passed over by its length.
        if (!skip_bytes(reader.in, length)) {
            error = "the stream ended inside a frame's body";
            return FRAME_END;
        }
        return FRAME_BAD;
    }
    body.resize(length);
    const size_t got = length == 0 ? 0 : std::fread(body.data(), 1, length, reader.in);
    if (got < length) {
        body.clear();
        error = "the stream ended inside a frame's body";
        return FRAME_END;
    }
    return FRAME_OK;
}

bool write_frame(FILE *out, std::string_view body)
{
    const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
           std::fwrite(body.data(), 1, body.size(), out) == body.size() && std::fflush(out) == 0;
}
