// Reading and setting environment variables of the VM process.
#include "modules/string/string_module.h"

#include <cstdlib>
#include <cstring>

W5_FUNCTION(get_env)
{
    S8 name, destination;
    if (!pop_ints(call, destination, name)) return nullptr;
    const char *variable = w5_string(call, name);
    if (variable == nullptr) return nullptr;
    const char *value = std::getenv(variable);
    if (value == nullptr) value = "";
    // A longer value is cut to the longest string the module handles.
    size_t len = strnlen(value, max_string_len);
    U1 *out = w5_bytes(call, destination, static_cast<S8>(len) + 1);
    if (out == nullptr) return nullptr;
    std::memcpy(out, value, len);
    out[len] = 0;
    return w5_result(call);
}

W5_FUNCTION(set_env)
{
    S8 name, value;
    if (!pop_ints(call, value, name)) return nullptr;
    const char *variable = w5_string(call, name);
    const char *text = w5_string(call, value);
    if (variable == nullptr || text == nullptr) return nullptr;
    // HOME stays as it is: the file module takes its sandbox root from it.
    S8 result = -1;
    if (std::strcmp(variable, "HOME") != 0) result = setenv(variable, text, 1) == 0 ? 0 : -1;
    w5_push_int(call, result);
    return w5_result(call);
}
