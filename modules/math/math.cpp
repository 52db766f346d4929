// Math module: the standard mathematics library on doubles, random doubles
// and the formatting of a double with a chosen number of decimals. The
// conversions and random integers it shares with the fixed-point module
// live in math_shared.cpp.
#include "module_support.h"
#include "mt19937-64.h"
#include "w5module.h"

#include <cmath>
#include <cstdio>

namespace {

// Pops x and pushes f(x). A refused pop prints pop_line when one is given,
// otherwise the standard line.
U1 *unary_double(F8 (*f)(F8), const char *name, U1 *sp, U1 *sp_top, U1 *sp_bottom,
                 const char *pop_line = nullptr)
{
    F8 x;
    sp = stpopd(reinterpret_cast<U1 *>(&x), sp, sp_top);
    if (sp == nullptr) return pop_line ? fail_with(pop_line) : stack_corrupt(name);
    sp = stpushd(f(x), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt(name);
    return sp;
}

// Pops b and then a (a was pushed first) and pushes f(a, b).
U1 *binary_double(F8 (*f)(F8, F8), const char *name, U1 *sp, U1 *sp_top, U1 *sp_bottom)
{
    F8 a, b;
    sp = stpopd(reinterpret_cast<U1 *>(&b), sp, sp_top);
    if (sp == nullptr) return stack_corrupt(name);
    sp = stpopd(reinterpret_cast<U1 *>(&a), sp, sp_top);
    if (sp == nullptr) return stack_corrupt(name);
    sp = stpushd(f(a, b), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt(name);
    return sp;
}

// ln 2, the divisor of log2double (bit pattern 0x3FE62E42FEFA39EF).
constexpr F8 ln2 = 0.6931471805599453;

} // namespace

#define W5_UNARY_DOUBLE(name, expr)                                                  \
    W5_EXPORT U1 *name(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)                      \
    {                                                                                \
        return unary_double([](F8 x) -> F8 { return expr; }, #name, sp, sp_top, sp_bottom); \
    }

W5_UNARY_DOUBLE(acosdouble, std::acos(x))
W5_UNARY_DOUBLE(asindouble, std::asin(x))
W5_UNARY_DOUBLE(atandouble, std::atan(x))
W5_UNARY_DOUBLE(cosdouble, std::cos(x))
W5_UNARY_DOUBLE(coshdouble, std::cosh(x))
W5_UNARY_DOUBLE(sindouble, std::sin(x))
W5_UNARY_DOUBLE(sinhdouble, std::sinh(x))
W5_UNARY_DOUBLE(tandouble, std::tan(x))
W5_UNARY_DOUBLE(tanhdouble, std::tanh(x))
W5_UNARY_DOUBLE(expdouble, std::exp(x))
W5_UNARY_DOUBLE(log2double, std::log(x) / ln2)
W5_UNARY_DOUBLE(sqrtdouble, std::sqrt(x))
W5_UNARY_DOUBLE(ceildouble, std::ceil(x))
W5_UNARY_DOUBLE(floordouble, std::floor(x))
W5_UNARY_DOUBLE(fabsdouble, std::fabs(x))

W5_EXPORT U1 *logdouble(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    return unary_double([](F8 x) { return std::log(x); }, "logdouble", sp, sp_top, sp_bottom,
                        "logdouble ERROR: stack corrupt!");
}

W5_EXPORT U1 *log10double(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    return unary_double([](F8 x) { return std::log10(x); }, "log10double", sp, sp_top, sp_bottom,
                        "log10double ERROR: stack corrupt!");
}

W5_EXPORT U1 *atan2double(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    // x is pushed first, y last: atan2(y, x).
    return binary_double([](F8 x, F8 y) { return std::atan2(y, x); }, "atan2double", sp, sp_top, sp_bottom);
}

W5_EXPORT U1 *powdouble(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    return binary_double([](F8 base, F8 exponent) { return std::pow(base, exponent); }, "powdouble", sp,
                         sp_top, sp_bottom);
}

W5_EXPORT U1 *fmoddouble(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    return binary_double([](F8 x, F8 y) { return std::fmod(x, y); }, "fmoddouble", sp, sp_top, sp_bottom);
}

W5_EXPORT U1 *ldexpdouble(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    S8 n;
    F8 x;
    sp = stpopi(reinterpret_cast<U1 *>(&n), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("ldexpdouble");
    sp = stpopd(reinterpret_cast<U1 *>(&x), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("ldexpdouble");
    // The exponent is the low 32 bits of n, taken as signed.
    sp = stpushd(std::ldexp(x, static_cast<S4>(static_cast<uint32_t>(n))), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("ldexpdouble");
    return sp;
}

W5_EXPORT U1 *frexpdouble(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    F8 x;
    sp = stpopd(reinterpret_cast<U1 *>(&x), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("frexpdouble");
    int e = 0;
    F8 m = std::frexp(x, &e);
    sp = stpushd(m, sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("frexpdouble");
    sp = stpushi(e, sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("frexpdouble");
    return sp;
}

W5_EXPORT U1 *modfdouble(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    F8 x;
    sp = stpopd(reinterpret_cast<U1 *>(&x), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("modfdouble");
    F8 integral;
    F8 fraction = std::modf(x, &integral);
    sp = stpushd(integral, sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("modfdouble");
    sp = stpushd(fraction, sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("modfdouble");
    return sp;
}

W5_EXPORT U1 *rand_double(U1 *sp, U1 *, U1 *sp_bottom, U1 *)
{
    sp = stpushd(genrand64_real1(), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("rand_double");
    return sp;
}

W5_EXPORT U1 *double_rounded_string(U1 *sp, U1 *sp_top, U1 *, U1 *data)
{
    S8 size, destination, digits;
    F8 x;
    sp = stpopi(reinterpret_cast<U1 *>(&size), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("double_rounded_string");
    sp = stpopi(reinterpret_cast<U1 *>(&destination), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("double_rounded_string");
    sp = stpopi(reinterpret_cast<U1 *>(&digits), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("double_rounded_string");
    sp = stpopd(reinterpret_cast<U1 *>(&x), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("double_rounded_string");

    // Taken as unsigned, so negative counts are out of range too.
    if (static_cast<uint64_t>(digits) > 10)
        return fail_with("double_rounded_string: ERROR: number of digits out of range!");
    // A negative size would let the text run past the buffer.
    if (size < 0) return fail_with("double_rounded_string: ERROR: size out of range!");
    char *text = reinterpret_cast<char *>(data + destination);
    if (std::snprintf(text, static_cast<size_t>(size), "%.*f", static_cast<int>(digits), x) < 0)
        return fail_with("double_rounded_string: ERROR: can't convert to string!");
    return sp;
}
