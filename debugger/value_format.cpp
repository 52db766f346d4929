#include "debugger/value_format.h"

#include "debugger/symbols.h"
#include "format/data_types.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {
constexpr S8 elements_shown = 100;
// Groups hold up to 8 bytes, so at most 256 bytes of a stack are printed.
constexpr S8 stack_groups_shown = 32;

// Subtracts instead of adding address and length, so a huge length can't overflow. An address
// equal to data_size fits only with length 0.
bool fits(const program_view &view, S8 address, S8 length)
{
    return address >= 0 && length >= 0 && address <= view.data_size && length <= view.data_size - address;
}

std::string outside_message(const program_view &view, S8 address)
{
    return std::string("address ") + std::to_string(address) + " is outside data memory (0 to " +
           std::to_string(view.data_size - 1) + ")";
}

// A byte array that holds text: printable bytes up to a zero, only zeros after it.
bool holds_text(const U1 *p, S8 count)
{
    // "abc" followed by zeros is text; an array starting with zero, or with a byte after the first
    // zero, is not. A newline or tab also makes it a list of numbers.
    S8 i = 0;
    while (i < count && p[i] >= 32 && p[i] < 127) i++;
    if (i == 0) return false;
    for (; i < count; i++) {
        if (p[i] != 0) return false;
    }
    return true;
}

// Stops at the first zero, so the padding that holds_text accepted is not shown.
std::string quoted(const U1 *p, S8 count)
{
    std::string text = "\"";
    for (S8 i = 0; i < count && p[i] != 0; i++) {
        if (p[i] == '"' || p[i] == '\\') text += '\\';
        text += static_cast<char>(p[i]);
    }
    return text + "\"";
}

std::string hex_byte(U1 b)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02x", b);
    return text;
}

// The value of type T at p, in host order.
template <typename T>
T load_as(const U1 *p)
{
    T v;
    // Copied rather than read through a cast pointer, because data addresses need not be aligned
    // for T.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// "24 <table+8>" when address lies in a variable.
std::string address_label(const program_view &view, S8 address)
{
    std::string text = std::to_string(address);
    if (view.symbols == nullptr) return text;
    const debug_variable *variable = variable_containing(*view.symbols, address);
    if (variable == nullptr) return text;
    text += " <" + variable->name;
    if (address != variable->address) text += std::string("+") + std::to_string(address - variable->address);
    return text + ">";
}
} // namespace

std::string format_double(F8 value)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no ending zero, so the length comes from result.ptr.
    return std::string(text, result.ptr);
}

std::string format_element(U1 type, const U1 *p)
{
    switch (type) {
    case WORD: return std::to_string(load_as<U2>(p));
    case DOUBLEWORD: return std::to_string(load_as<uint32_t>(p));
    case QUADWORD: return std::to_string(load_as<S8>(p));
    case DOUBLEFLOAT: return format_double(load_as<F8>(p));
    // Bytes and also types not listed above are read as one unsigned byte, which matches the size
    // of 1 that format_elements uses for unknown types.
    default: return std::to_string(*p);
    }
}

std::string format_elements(U1 type, const U1 *p, S8 count)
{
    // Tested before the single-element case, so one byte of 65 prints as "A" in quotes here, while
    // format_element gives 65. A count of 0 is not text and ends as "{}".
    if (type == BYTE && holds_text(p, count)) return quoted(p, count);
    if (count == 1) return format_element(type, p);
    S8 size = type_element_size(type) > 0 ? type_element_size(type) : 1;
    std::string text = "{";
    for (S8 i = 0; i < count && i < elements_shown; i++) {
        if (i > 0) text += ", ";
        text += format_element(type, p + i * size);
    }
    if (count > elements_shown) text += ", ...";
    return text + "}";
}

S8 stack_pointer_address(const program_view &view, const cpu_state &cpu)
{
    // sp is a host pointer into the view's data, so the difference is the address the program
    // itself sees.
    return cpu.sp - view.data;
}

// Only computes the range and doesn't check it against data memory; format_print does that with
// fits before reading. Variable and element expressions must have their variable set.
bool expression_address(const expression &e, const cpu_state *cpu, const program_view &view, S8 &address,
                        S8 &length, std::string &error)
{
    switch (e.kind) {
    case EXPR_NUMBER:
        address = e.number;
        length = 1;
        return true;
    case EXPR_VARIABLE:
        address = e.variable->address;
        length = e.variable->count * element_size(*e.variable);
        return true;
    case EXPR_ELEMENT:
        length = element_size(*e.variable);
        // Element 2 of a variable at 24 with 8-byte elements is at 24 + 2 * 8 = 40. The index is
        // not compared with the count.
        address = e.variable->address + e.index * length;
        return true;
    case EXPR_INT_REGISTER:
    case EXPR_STACK_POINTER:
        if (cpu == nullptr) {
            error = "no CPU is stopped: registers can't be read now";
            return false;
        }
        // Added as unsigned so that a sum past the largest S8 wraps around instead of being
        // undefined. A register has no element type, so the length is 1 byte.
        address = static_cast<S8>(static_cast<U8>(e.kind == EXPR_STACK_POINTER ? stack_pointer_address(view, *cpu)
                                                                                 : cpu->regi[e.reg]) +
                                  static_cast<U8>(e.number));
        length = 1;
        return true;
    default:
        error = e.text + " is no data address";
        return false;
    }
}

bool format_print(const expression &e, const cpu_state *cpu, const program_view &view, std::string &text,
                  std::string &error)
{
    bool needs_cpu = e.kind == EXPR_INT_REGISTER || e.kind == EXPR_DOUBLE_REGISTER || e.kind == EXPR_POSITION ||
                     e.kind == EXPR_STACK_POINTER;
    if (needs_cpu && cpu == nullptr) {
        error = "no CPU is stopped: registers can't be read now";
        return false;
    }
    switch (e.kind) {
    case EXPR_NUMBER: text = e.text + std::string(" = ") + std::to_string(e.number); return true;
    case EXPR_INT_REGISTER:
        text = e.text + std::string(" = ") + std::to_string(static_cast<S8>(static_cast<U8>(cpu->regi[e.reg]) + static_cast<U8>(e.number)));
        return true;
    case EXPR_DOUBLE_REGISTER: text = e.text + std::string(" = ") + format_double(cpu->regd[e.reg]); return true;
    case EXPR_POSITION: text = e.text + std::string(" = ") + std::to_string(cpu->ep); return true;
    case EXPR_STACK_POINTER:
        // Wraps as the VM's address sums do.
        text = e.text + std::string(" = ") +
               std::to_string(static_cast<S8>(static_cast<U8>(stack_pointer_address(view, *cpu)) + static_cast<U8>(e.number)));
        return true;
    default: break;
    }
    S8 address, length;
    if (!expression_address(e, cpu, view, address, length, error)) return false;
    if (!fits(view, address, length)) {
        error = outside_message(view, address);
        return false;
    }
    const debug_variable &v = *e.variable;
    if (e.kind == EXPR_VARIABLE) {
        text = v.name + ": " + data_type_letter(v.type) + std::string("[") + std::to_string(v.count) + std::string("] at ") + std::to_string(address) +
               std::string(" = ") + format_elements(v.type, view.data + address, v.count);
    } else {
        text = v.name + std::string("[") + std::to_string(e.index) + "]: " + data_type_letter(v.type) + " at " +
               std::to_string(address) + std::string(" = ") + format_element(v.type, view.data + address);
    }
    return true;
}

bool format_memory(const program_view &view, S8 address, S8 count, S8 unit_size, bool as_double, std::string &text,
                   std::string &error)
{
    if (count <= 0) {
        error = "the count must be at least 1";
        return false;
    }
    if (!fits(view, address, 1)) {
        error = outside_message(view, address);
        return false;
    }
    // Only whole units count: from address 90 of 100 bytes there is room for 2 units of 4, and a
    // longer request is cut to 2 without an error.
    S8 room = (view.data_size - address) / unit_size;
    if (room == 0) {
        // Names the last byte the first unit would need: 4 bytes from 98 in a memory of 100 report
        // address 101.
        error = outside_message(view, address + unit_size - 1);
        return false;
    }
    if (count > room) count = room;
    const S8 per_line = unit_size == 1 ? 8 : unit_size == 8 ? 4 : 8;
    // A double is loaded as 8 bytes, so as_double goes with a unit_size of 8.
    U1 type = as_double ? DOUBLEFLOAT : unit_size == 1 ? BYTE : unit_size == 2 ? WORD : unit_size == 4 ? DOUBLEWORD : QUADWORD;
    text.clear();
    for (S8 i = 0; i < count; i += per_line) {
        S8 at = address + i * unit_size;
        text += address_label(view, at) + ":";
        std::string chars;
        for (S8 k = i; k < count && k < i + per_line; k++) {
            const U1 *p = view.data + address + k * unit_size;
            text.append(" ").append(unit_size == 1 ? hex_byte(*p) : format_element(type, p));
            chars += *p >= 32 && *p < 127 ? static_cast<char>(*p) : '.';
        }
        // Each missing byte of a short last line takes 3 columns, a blank and two digits, so 5
        // bytes are followed by 9 blanks and the character column stays aligned.
        if (unit_size == 1) text += std::string(static_cast<size_t>(3 * (per_line - static_cast<S8>(chars.size()))), ' ') + "  |" + chars + "|";
        text += "\n";
    }
    return true;
}

std::string format_stack(const program_view &view, const cpu_state &cpu)
{
    // The stack grows down from sp_top, so the distance is the number of bytes in use and
    // cpu.sp[0] is the newest byte.
    S8 depth = cpu.sp_top - cpu.sp;
    S8 sp = stack_pointer_address(view, cpu);
    std::string text = std::string("data stack of CPU ") + std::to_string(cpu.cpu_core) + std::string(": ") + std::to_string(depth) +
                       (depth == 1 ? " byte" : " bytes") + std::string(", sp = ") + std::to_string(sp) + "\n";
    S8 i = 0;
    for (S8 groups = 0; i < depth && groups < stack_groups_shown; groups++) {
        // The last group may be short: a depth of 20 gives groups of 8, 8 and 4, and the one of 4
        // gets no quadword.
        S8 n = depth - i >= 8 ? 8 : depth - i;
        text += std::string("  ") + std::to_string(sp + i) + ":";
        for (S8 k = 0; k < n; k++) text.append(" ").append(hex_byte(cpu.sp[i + k]));
        if (n == 8) {
            U8 value = 0;
            // The byte at the lowest address becomes the highest of the value: six zero bytes,
            // then 01 and 2c, give 300.
            for (S8 k = 0; k < 8; k++) value = value << 8 | cpu.sp[i + k];
            text += std::string("  quadword ") + std::to_string(static_cast<S8>(value));
        }
        text += "\n";
        i += n;
    }
    if (i < depth) text += std::string("  ... ") + std::to_string(depth - i) + " bytes more\n";
    return text;
}

std::string format_registers(const program_view &view, const cpu_state &cpu)
{
    std::string text = std::string("ep = ") + describe_position(view, cpu.ep) + "\n";
    S8 depth = cpu.sp_top - cpu.sp;
    text += std::string("sp = ") + std::to_string(stack_pointer_address(view, cpu)) + std::string(" (") + std::to_string(depth) +
            (depth == 1 ? " byte" : " bytes") + " on the stack)\n";
    for (int r = 0; r < 256; r++) {
        if (cpu.regi[r] != 0) text.append("r").append(std::to_string(r)).append(" = ").append(std::to_string(cpu.regi[r])).append("\n");
    }
    for (int r = 0; r < 256; r++) {
        U8 bits;
        // Compares the bits, not the value, so a negative zero is listed although it equals 0.
        std::memcpy(&bits, &cpu.regd[r], 8);
        if (bits != 0) text.append("f").append(std::to_string(r)).append(" = ").append(format_double(cpu.regd[r])).append("\n");
    }
    return text;
}
