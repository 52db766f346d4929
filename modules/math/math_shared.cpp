// The functions that both math modules offer with the same behaviour:
// conversions between integers, doubles and strings, and random integers.
#include "mt19937-64.h"
#include "w5module.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// x rounded up to a whole number; NaN gives 0, values beyond the 64-bit
// range give its largest or smallest value.
S8 ceil_to_int(F8 x)
{
    if (std::isnan(x)) return 0;
    F8 c = std::ceil(x);
    if (c >= 9223372036854775808.0) return INT64_MAX;
    if (c < -9223372036854775808.0) return INT64_MIN;
    return static_cast<S8>(c);
}

// r modulo (max + 1), made non-negative. Computed on the magnitude of r,
// which equals the magnitude of the truncating remainder and cannot
// overflow, also for max = INT64_MAX and r = INT64_MIN.
S8 reduce_to_max(S8 r, S8 max)
{
    uint64_t range = static_cast<uint64_t>(max) + 1;
    uint64_t magnitude = r < 0 ? 0 - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
    return static_cast<S8>(magnitude % range);
}

} // namespace

W5_DIRECT1(F8, int2double, S8, n) { return static_cast<F8>(n); }

W5_DIRECT1(S8, double2int, F8, x) { return ceil_to_int(x); }

W5_FUNCTION(string_to_int)
{
    call->stack_line = "%s ERROR: stack corrupt!";
    const char *text = w5_string(call, w5_pop_int(call));
    call->stack_line = W5_STACK_LINE;
    if (text == nullptr) return nullptr;
    w5_push_int(call, std::strtoll(text, nullptr, 10));
    return w5_result(call);
}

W5_FUNCTION(string_to_double)
{
    call->stack_line = "%s ERROR: stack corrupt!";
    const char *text = w5_string(call, w5_pop_int(call));
    call->stack_line = W5_STACK_LINE;
    if (text == nullptr) return nullptr;
    w5_push_double(call, std::strtod(text, nullptr));
    return w5_result(call);
}

W5_FUNCTION(rand_init)
{
    S8 seed = w5_pop_int(call);
    if (call->failed) return nullptr;
    init_genrand64(static_cast<uint64_t>(seed));
    return w5_result(call);
}

W5_DIRECT0(S8, rand_int) { return static_cast<S8>(genrand64_int64()); }

W5_FUNCTION(rand_int_max)
{
    // The refused pop names the function as it always has.
    call->name = "rand_init_max";
    S8 max = w5_pop_int(call);
    call->name = "rand_int_max";
    if (call->failed) return nullptr;
    if (max < 0) return w5_error(call, "rand_int_max: ERROR: maximum below 0!");
    S8 r = static_cast<S8>(genrand64_int64());
    w5_push_int(call, reduce_to_max(r, max));
    return w5_result(call);
}
