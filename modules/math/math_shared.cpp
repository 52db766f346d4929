// The functions that both math modules offer with the same behaviour:
// conversions between integers, doubles and strings, and random integers.
#include "module_support.h"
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

W5_EXPORT U1 *int2double(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    S8 n;
    sp = stpopi(reinterpret_cast<U1 *>(&n), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("int2double");
    sp = stpushd(static_cast<F8>(n), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("int2double");
    return sp;
}

W5_EXPORT U1 *double2int(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    F8 x;
    sp = stpopd(reinterpret_cast<U1 *>(&x), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("double2int");
    sp = stpushi(ceil_to_int(x), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("double2int");
    return sp;
}

W5_EXPORT U1 *string_to_int(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    S8 offset;
    sp = stpopi(reinterpret_cast<U1 *>(&offset), sp, sp_top);
    if (sp == nullptr) return fail_with("string_to_int ERROR: stack corrupt!");
    S8 n = std::strtoll(reinterpret_cast<const char *>(data + offset), nullptr, 10);
    sp = stpushi(n, sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("string_to_int");
    return sp;
}

W5_EXPORT U1 *string_to_double(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    S8 offset;
    sp = stpopi(reinterpret_cast<U1 *>(&offset), sp, sp_top);
    if (sp == nullptr) return fail_with("string_to_double ERROR: stack corrupt!");
    F8 x = std::strtod(reinterpret_cast<const char *>(data + offset), nullptr);
    sp = stpushd(x, sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("string_to_double");
    return sp;
}

W5_EXPORT U1 *rand_init(U1 *sp, U1 *sp_top, U1 *, U1 *)
{
    S8 seed;
    sp = stpopi(reinterpret_cast<U1 *>(&seed), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("rand_init");
    init_genrand64(static_cast<uint64_t>(seed));
    return sp;
}

W5_EXPORT U1 *rand_int(U1 *sp, U1 *, U1 *sp_bottom, U1 *)
{
    sp = stpushi(static_cast<S8>(genrand64_int64()), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("rand_int");
    return sp;
}

W5_EXPORT U1 *rand_int_max(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    S8 max;
    sp = stpopi(reinterpret_cast<U1 *>(&max), sp, sp_top);
    if (sp == nullptr) return fail_with("rand_init_max: ERROR: stack corrupt!");
    if (max < 0) return fail_with("rand_int_max: ERROR: maximum below 0!");
    S8 r = static_cast<S8>(genrand64_int64());
    sp = stpushi(reduce_to_max(r, max), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("rand_int_max");
    return sp;
}
