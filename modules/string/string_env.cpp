// Reading and setting environment variables of the VM process.
#include "modules/string/string_module.h"

#include <cstdlib>
#include <cstring>

W5_EXPORT U1 *get_env(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 name, destination;
    if (!pop_ints(st, destination, name)) return stack_corrupt("get_env");
    const char *value = std::getenv(text_at(data, name));
    if (value == nullptr) value = "";
    // A longer value is cut to the longest string the module handles.
    size_t len = strnlen(value, max_string_len);
    std::memcpy(data + destination, value, len);
    data[destination + static_cast<S8>(len)] = 0;
    return st.sp;
}

W5_EXPORT U1 *set_env(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    stack_view st{sp, sp_top, sp_bottom};
    S8 name, value;
    if (!pop_ints(st, value, name)) return stack_corrupt("set_env");
    // HOME stays as it is: the file module takes its sandbox root from it.
    S8 result = -1;
    if (std::strcmp(text_at(data, name), "HOME") != 0)
        result = setenv(text_at(data, name), text_at(data, value), 1) == 0 ? 0 : -1;
    if (!push_int(st, result)) return stack_corrupt("set_env");
    return st.sp;
}
