// The client's disassembly view (VM instructions with their source lines)
// and memory view (data memory).
#include "debugger/dap_adapter.h"

#include "debugger/symbols.h"
#include "debugger/words.h"
#include "vm/instruction_text.h"

#include <algorithm>
#include <cstring>

namespace {
const char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string to_base64(const U1 *p, S8 n)
{
    std::string text;
    text.reserve(static_cast<size_t>((n + 2) / 3 * 4));
    for (S8 i = 0; i < n; i += 3) {
        uint32_t group = static_cast<uint32_t>(p[i]) << 16;
        if (i + 1 < n) group |= static_cast<uint32_t>(p[i + 1]) << 8;
        if (i + 2 < n) group |= p[i + 2];
        text += base64_digits[group >> 18 & 63];
        text += base64_digits[group >> 12 & 63];
        text += i + 1 < n ? base64_digits[group >> 6 & 63] : '=';
        text += i + 2 < n ? base64_digits[group & 63] : '=';
    }
    return text;
}

bool from_base64(const std::string &text, std::string &bytes)
{
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        const char *at = c != '\0' ? std::strchr(base64_digits, c) : nullptr;
        if (at == nullptr) return false;
        group = group << 6 | static_cast<uint32_t>(at - base64_digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(group >> bits & 0xff);
        }
    }
    return true;
}

// A memory reference and an offset: a position or an address; false when it is none.
bool memory_place(const json &args, S8 &place)
{
    S8 offset = arg_int(args, "offset", 0);
    return parse_number(trim(arg_string(args, "memoryReference")), place) && !__builtin_add_overflow(place, offset, &place);
}

// The instruction start count instructions after (or, negative, before) position; -1 past either end.
S8 move_by_instructions(const program_view &view, S8 position, S8 count)
{
    for (; count > 0 && position >= 0; count--) {
        do position++; while (position < view.code_size && !is_instruction(view, position));
        if (position >= view.code_size) return -1;
    }
    for (; count < 0 && position >= 0; count++) {
        do position--; while (position >= 0 && !is_instruction(view, position));
    }
    return position;
}

dap_reply disassemble(dap_adapter &a, const json &args)
{
    S8 position;
    if (!memory_place(args, position)) return {json(), "not a code position: " + arg_string(args, "memoryReference")};
    S8 count = arg_int(args, "instructionCount", 0);
    if (count < 0 || count > 100000) return {json(), "instructionCount must be 0 to 100000"};
    // A place inside an instruction counts from the instruction it is in.
    if (position >= a.s.view.code_size) position = -1;
    while (position > 0 && !is_instruction(a.s.view, position)) position--;
    S8 skip = arg_int(args, "instructionOffset", 0);
    S8 first = position, before = 0;   // before: places asked for ahead of the first instruction
    for (S8 k = 0; first >= 0 && k < -skip; k++) {
        S8 p = move_by_instructions(a.s.view, first, -1);
        if (p < 0) {
            before = -skip - k;
            break;
        }
        first = p;
    }
    if (skip > 0 && first >= 0) first = move_by_instructions(a.s.view, first, skip);
    json list = json::array();
    S8 last_line = 0;
    for (S8 i = 0, p = first; i < count; i++) {
        if (i < before || p < 0) {
            list.push_back({{"address", "-1"}, {"instruction", ""}, {"presentationHint", "invalid"}});
            continue;
        }
        json entry = {{"address", std::to_string(p)}, {"instruction", instruction_text(p)}};
        const debug_label *label = a.s.view.symbols != nullptr ? label_containing(*a.s.view.symbols, p) : nullptr;
        if (label != nullptr && label->position == p) entry["symbol"] = label->name;
        S8 line = a.s.view.symbols != nullptr ? line_of(a.s.view, p) : 0;
        if (line > 0 && line != last_line) {
            entry["line"] = client_line(a, line);
            entry["location"] = source_object(a);
        }
        last_line = line;
        list.push_back(entry);
        p = move_by_instructions(a.s.view, p, 1);
    }
    return {{{"instructions", list}}, ""};
}

dap_reply read_memory(dap_adapter &a, const json &args)
{
    S8 address, count = arg_int(args, "count", 0);
    if (!memory_place(args, address)) return {json(), "not a data address: " + arg_string(args, "memoryReference")};
    if (count < 0 || count > (S8{1} << 24)) return {json(), "count must be 0 to 16777216"};
    if (a.running) return {json(), "the program is running"};
    S8 readable = address < 0 || address >= a.s.view.data_size ? 0 : std::min(count, a.s.view.data_size - address);
    json body = {{"address", std::to_string(address)}, {"unreadableBytes", count - readable}};
    body["data"] = to_base64(a.s.view.data + (readable > 0 ? address : 0), readable);
    return {body, ""};
}

dap_reply write_memory(dap_adapter &a, const json &args)
{
    S8 address;
    std::string bytes;
    if (!memory_place(args, address)) return {json(), "not a data address: " + arg_string(args, "memoryReference")};
    if (!from_base64(arg_string(args, "data"), bytes)) return {json(), "the data is not base64"};
    if (a.running) return {json(), "the program is running"};
    S8 n = static_cast<S8>(bytes.size());
    if (address < 0 || address > a.s.view.data_size || n > a.s.view.data_size - address) {
        if (!arg_bool(args, "allowPartial", false) || address < 0 || address >= a.s.view.data_size)
            return {json(), "the bytes do not fit into data memory (0 to " + std::to_string(a.s.view.data_size - 1) + ")"};
        n = a.s.view.data_size - address;
    }
    std::memcpy(a.s.view.data + address, bytes.data(), static_cast<size_t>(n));
    send_event(a, "memory", {{"memoryReference", std::to_string(address)}, {"offset", 0}, {"count", n}});
    return {{{"bytesWritten", n}}, ""};
}
} // namespace

const dap_request_row dap_memory_requests[] = {
    {"disassemble", disassemble, true},
    {"readMemory", read_memory, true},
    {"writeMemory", write_memory, true},
};
const S8 dap_memory_requests_ind = sizeof dap_memory_requests / sizeof dap_memory_requests[0] - 1;
