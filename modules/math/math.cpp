// Math module: the standard mathematics library on doubles, random doubles
// and the formatting of a double with a chosen number of decimals. The
// conversions and random integers it shares with the fixed-point module
// live in math_shared.cpp.
#include "mt19937-64.h"
#include "w5module.h"

#include <cmath>
#include <cstdio>

namespace {

// ln 2, the divisor of log2double (bit pattern 0x3FE62E42FEFA39EF).
constexpr F8 ln2 = 0.6931471805599453;

// The refusal line of logdouble's and log10double's pops.
constexpr const char *log_pop_line = "%s ERROR: stack corrupt!";

} // namespace

// Every function of doubles and integers that cannot fail is a direct one:
// compiled code calls it without the stack helpers.
W5_DIRECT1(F8, acosdouble, F8, x) { return std::acos(x); }
W5_DIRECT1(F8, asindouble, F8, x) { return std::asin(x); }
W5_DIRECT1(F8, atandouble, F8, x) { return std::atan(x); }
W5_DIRECT1(F8, cosdouble, F8, x) { return std::cos(x); }
W5_DIRECT1(F8, coshdouble, F8, x) { return std::cosh(x); }
W5_DIRECT1(F8, sindouble, F8, x) { return std::sin(x); }
W5_DIRECT1(F8, sinhdouble, F8, x) { return std::sinh(x); }
W5_DIRECT1(F8, tandouble, F8, x) { return std::tan(x); }
W5_DIRECT1(F8, tanhdouble, F8, x) { return std::tanh(x); }
W5_DIRECT1(F8, expdouble, F8, x) { return std::exp(x); }
W5_DIRECT1(F8, log2double, F8, x) { return std::log(x) / ln2; }
W5_DIRECT1_LINE(log_pop_line, F8, logdouble, F8, x) { return std::log(x); }
W5_DIRECT1_LINE(log_pop_line, F8, log10double, F8, x) { return std::log10(x); }
W5_DIRECT1(F8, sqrtdouble, F8, x) { return std::sqrt(x); }
W5_DIRECT1(F8, ceildouble, F8, x) { return std::ceil(x); }
W5_DIRECT1(F8, floordouble, F8, x) { return std::floor(x); }
W5_DIRECT1(F8, fabsdouble, F8, x) { return std::fabs(x); }
W5_MACHINE_OPERATION(sqrtdouble, W5_OPERATION_SQRT)
W5_MACHINE_OPERATION(fabsdouble, W5_OPERATION_ABS)
W5_MACHINE_OPERATION(floordouble, W5_OPERATION_FLOOR)
W5_MACHINE_OPERATION(ceildouble, W5_OPERATION_CEIL)

// x is pushed first, y last: atan2(y, x).
W5_DIRECT2(F8, atan2double, F8, x, F8, y) { return std::atan2(y, x); }
W5_DIRECT2(F8, powdouble, F8, base, F8, exponent) { return std::pow(base, exponent); }
W5_DIRECT2(F8, fmoddouble, F8, x, F8, y) { return std::fmod(x, y); }
// The exponent is the low 32 bits of n, taken as signed.
W5_DIRECT2(F8, ldexpdouble, F8, x, S8, n) { return std::ldexp(x, static_cast<S4>(static_cast<uint32_t>(n))); }

W5_FUNCTION(frexpdouble)
{
    F8 x = w5_pop_double(call);
    int e = 0;
    F8 m = std::frexp(x, &e);
    w5_push_double(call, m);
    w5_push_int(call, e);
    return w5_result(call);
}

W5_FUNCTION(modfdouble)
{
    F8 x = w5_pop_double(call);
    F8 integral;
    F8 fraction = std::modf(x, &integral);
    w5_push_double(call, integral);
    w5_push_double(call, fraction);
    return w5_result(call);
}

W5_DIRECT0(F8, rand_double) { return genrand64_real1(); }

W5_FUNCTION(double_rounded_string)
{
    S8 size = w5_pop_int(call);
    S8 destination = w5_pop_int(call);
    S8 digits = w5_pop_int(call);
    F8 x = w5_pop_double(call);
    if (call->failed) return nullptr;

    // Taken as unsigned, so negative counts are out of range too.
    if (static_cast<uint64_t>(digits) > 10)
        return w5_error(call, "double_rounded_string: ERROR: number of digits out of range!");
    // A negative size would let the text run past the buffer.
    if (size < 0) return w5_error(call, "double_rounded_string: ERROR: size out of range!");
    // The whole buffer the program names must lie inside data memory.
    char *text = reinterpret_cast<char *>(size > 0 ? w5_bytes(call, destination, size) : call->data);
    if (text == nullptr) return nullptr;
    if (std::snprintf(text, static_cast<size_t>(size), "%.*f", static_cast<int>(digits), x) < 0)
        return w5_error(call, "double_rounded_string: ERROR: can't convert to string!");
    return w5_result(call);
}
