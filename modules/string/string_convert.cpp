// Numbers written as text into a program's buffer.
#include "modules/string/string_module.h"

// Formats into the size bytes at destination, cutting longer text. Fails
// (reported) when nothing could be written (size below 1), the buffer does
// not lie inside data memory, or the formatting reports an error.
template <typename Value>
static U1 *format_into(w5_call *call, S8 destination, S8 size, const char *format, Value value)
{
    if (size < 1) return module_error(call, "conversion failed!");
    char *text = reinterpret_cast<char *>(w5_bytes(call, destination, size));
    if (text == nullptr) return nullptr;
    if (std::snprintf(text, static_cast<size_t>(size), format, value) <= 0) return module_error(call, "conversion failed!");
    return w5_result(call);
}

W5_FUNCTION(string_int64_to_string)
{
    S8 value, destination, size;
    if (!pop_ints(call, size, destination, value)) return nullptr;
    return format_into(call, destination, size, "%lli", static_cast<long long>(value));
}

W5_FUNCTION(string_double_to_string)
{
    S8 destination, size;
    if (!pop_ints(call, size, destination)) return nullptr;
    F8 value = w5_pop_double(call);
    if (call->failed) return nullptr;
    return format_into(call, destination, size, "%.10lf", value);
}

W5_FUNCTION(string_byte_to_hexstring)
{
    S8 value, destination, size;
    if (!pop_ints(call, size, destination, value)) return nullptr;
    return format_into(call, destination, size, "%02x", static_cast<unsigned>(value & 0xff));
}

W5_FUNCTION(string_bytenum_to_string)
{
    S8 value, destination;
    if (!pop_ints(call, destination, value)) return nullptr;
    U1 *out = w5_bytes(call, destination, 2);
    if (out == nullptr) return nullptr;
    out[0] = static_cast<U1>(value & 0xff);
    out[1] = 0;
    return w5_result(call);
}
