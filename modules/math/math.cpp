// Math module: the standard mathematics library on doubles, random doubles
// and the formatting of a double with a chosen number of decimals. The
// conversions and random integers it shares with the fixed-point module
// live in math_shared.cpp.
#include "mt19937-64.h"
#include "w5module.h"

#include <cmath>
#include <cstdio>

namespace {

// Pops x and pushes f(x). A refused pop prints pop_line when one is given,
// otherwise the standard line.
U1 *unary_double(w5_call *call, F8 (*f)(F8), const char *pop_line = W5_STACK_LINE)
{
    call->stack_line = pop_line;
    F8 x = w5_pop_double(call);
    call->stack_line = W5_STACK_LINE;
    w5_push_double(call, f(x));
    return w5_result(call);
}

// Pops b and then a (a was pushed first) and pushes f(a, b).
U1 *binary_double(w5_call *call, F8 (*f)(F8, F8))
{
    F8 b = w5_pop_double(call);
    F8 a = w5_pop_double(call);
    w5_push_double(call, f(a, b));
    return w5_result(call);
}

// ln 2, the divisor of log2double (bit pattern 0x3FE62E42FEFA39EF).
constexpr F8 ln2 = 0.6931471805599453;

} // namespace

#define W5_UNARY_DOUBLE(name, expr)                                       \
    W5_FUNCTION(name)                                                     \
    {                                                                     \
        return unary_double(call, [](F8 x) -> F8 { return expr; });       \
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
W5_MACHINE_OPERATION(sqrtdouble, W5_OPERATION_SQRT)
W5_MACHINE_OPERATION(fabsdouble, W5_OPERATION_ABS)
W5_MACHINE_OPERATION(floordouble, W5_OPERATION_FLOOR)
W5_MACHINE_OPERATION(ceildouble, W5_OPERATION_CEIL)

W5_FUNCTION(logdouble)
{
    return unary_double(call, [](F8 x) { return std::log(x); }, "%s ERROR: stack corrupt!");
}

W5_FUNCTION(log10double)
{
    return unary_double(call, [](F8 x) { return std::log10(x); }, "%s ERROR: stack corrupt!");
}

W5_FUNCTION(atan2double)
{
    // x is pushed first, y last: atan2(y, x).
    return binary_double(call, [](F8 x, F8 y) { return std::atan2(y, x); });
}

W5_FUNCTION(powdouble)
{
    return binary_double(call, [](F8 base, F8 exponent) { return std::pow(base, exponent); });
}

W5_FUNCTION(fmoddouble)
{
    return binary_double(call, [](F8 x, F8 y) { return std::fmod(x, y); });
}

W5_FUNCTION(ldexpdouble)
{
    S8 n = w5_pop_int(call);
    F8 x = w5_pop_double(call);
    // The exponent is the low 32 bits of n, taken as signed.
    w5_push_double(call, std::ldexp(x, static_cast<S4>(static_cast<uint32_t>(n))));
    return w5_result(call);
}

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

W5_FUNCTION(rand_double)
{
    w5_push_double(call, genrand64_real1());
    return w5_result(call);
}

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
