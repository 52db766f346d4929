// Numbers written as text into a program's buffer.
#include "modules/string/string_module.h"

// Formats into the size bytes at destination, cutting longer text. Fails when
// nothing could be written (size below 1) or the formatting reports an error.
template <typename Value>
static bool format_into(char *destination, S8 size, const char *format, Value value)
{
    if (size < 1) return false;
    return std::snprintf(destination, static_cast<size_t>(size), format, value) > 0;
}

W5_EXPORT U1 *string_int64_to_string(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 value, destination, size;
    if (!pop_ints(st, size, destination, value)) return stack_corrupt("string_int64_to_string");
    if (!format_into(text_at(data, destination), size, "%lli", static_cast<long long>(value)))
        return module_error("string_int64_to_string", "conversion failed!");
    return st.sp;
}

W5_EXPORT U1 *string_double_to_string(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 destination, size;
    F8 value;
    if (!pop_ints(st, size, destination) || !pop_double(st, value)) return stack_corrupt("string_double_to_string");
    if (!format_into(text_at(data, destination), size, "%.10lf", value))
        return module_error("string_double_to_string", "conversion failed!");
    return st.sp;
}

W5_EXPORT U1 *string_byte_to_hexstring(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 value, destination, size;
    if (!pop_ints(st, size, destination, value)) return stack_corrupt("string_byte_to_hexstring");
    if (!format_into(text_at(data, destination), size, "%02x", static_cast<unsigned>(value & 0xff)))
        return module_error("string_byte_to_hexstring", "conversion failed!");
    return st.sp;
}

W5_EXPORT U1 *string_bytenum_to_string(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 value, destination;
    if (!pop_ints(st, destination, value)) return stack_corrupt("string_bytenum_to_string");
    data[destination] = static_cast<U1>(value & 0xff);
    data[destination + 1] = 0;
    return st.sp;
}
