// Fuzz target: the format check of the print services (interrupt 0 functions
// 20 and 21). The first byte picks the value kind, the rest is the format;
// an accepted format is printed with extreme values of its kind.
#include "vm/print_format.h"

#include <cfloat>
#include <climits>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size == 0) return 0;
    format_value kind = (bytes[0] & 1) ? format_value::floating : format_value::integer;
    std::string format(reinterpret_cast<const char *>(bytes + 1), size - 1);
    checked_format f;
    if (!check_format(format.c_str(), kind, f)) return 0;
    if (kind == format_value::integer) {
        print_checked(f, static_cast<S8>(LLONG_MIN));
        print_checked(f, static_cast<S8>(LLONG_MAX));
    } else {
        print_checked(f, -DBL_MAX);
        print_checked(f, DBL_MIN);
    }
    return 0;
}
