// Fixed-point math module: the math module's functions on fixed-point
// numbers (fp16.h) instead of doubles. A fixed-point number travels on the
// stack as a 64-bit integer: its low 32 bits are the value, and results are
// pushed sign-extended. The conversions and random integers it shares with
// the math module live in math_shared.cpp.
#include "fp16.h"
#include "mt19937-64.h"
#include "w5module.h"

namespace {

// Pops a fixed-point number: the low 32 bits of a 64-bit integer.
S4 pop_fp(w5_call *call)
{
    return static_cast<S4>(static_cast<uint32_t>(w5_pop_int(call)));
}

// Pops x and pushes f(x).
U1 *unary_fp(w5_call *call, S4 (*f)(S4))
{
    S4 x = pop_fp(call);
    if (call->failed) return nullptr;
    w5_push_int(call, f(x));
    return w5_result(call);
}

// Pops b and then a (a was pushed first) and pushes f(a, b). The names in
// the lines of a refused first pop and of a refused push replace the
// function's own name when given.
U1 *binary_fp(w5_call *call, S4 (*f)(S4, S4), const char *first_pop_name = nullptr, const char *push_name = nullptr)
{
    const char *name = call->name;
    if (first_pop_name) call->name = first_pop_name;
    S4 b = pop_fp(call);
    call->name = name;
    S4 a = pop_fp(call);
    if (call->failed) return nullptr;
    if (push_name) call->name = push_name;
    w5_push_int(call, f(a, b));
    call->name = name;
    return w5_result(call);
}

} // namespace

#define W5_UNARY_FP(name, routine)            \
    W5_FUNCTION(name)                         \
    {                                         \
        return unary_fp(call, routine);       \
    }

#define W5_BINARY_FP(name, routine)           \
    W5_FUNCTION(name)                         \
    {                                         \
        return binary_fp(call, routine);      \
    }

W5_UNARY_FP(acosdouble, fp16_acos)
W5_UNARY_FP(asindouble, fp16_asin)
W5_UNARY_FP(atandouble, fp16_atan)
W5_UNARY_FP(cosdouble, fp16_cos)
W5_UNARY_FP(coshdouble, fp16_cosh)
W5_UNARY_FP(sindouble, fp16_sin)
W5_UNARY_FP(sinhdouble, fp16_sinh)
W5_UNARY_FP(tanhdouble, fp16_tanh)
W5_UNARY_FP(expdouble, fp16_exp)
W5_UNARY_FP(logdouble, fp16_log)
W5_UNARY_FP(log10double, fp16_log10)
W5_UNARY_FP(log2double, fp16_log2)
W5_UNARY_FP(sqrtdouble, fp16_sqrt)
W5_UNARY_FP(ceildouble, fp16_ceil)
W5_UNARY_FP(floordouble, fp16_floor)
W5_UNARY_FP(fabsdouble, fp16_abs)

W5_BINARY_FP(powdouble, fp16_pow)
W5_BINARY_FP(fmoddouble, fp16_mod)
W5_BINARY_FP(adddouble, fp16_add)
W5_BINARY_FP(divdouble, fp16_div)

W5_FUNCTION(atan2double)
{
    // x is pushed first, y last: atan2(y, x).
    return binary_fp(call, [](S4 x, S4 y) { return fp16_atan2(y, x); });
}

W5_FUNCTION(subdouble)
{
    // The names as these lines have always been printed.
    return binary_fp(call, fp16_sub, "subouble");
}

W5_FUNCTION(muldouble)
{
    return binary_fp(call, fp16_mul, nullptr, "mulouble");
}

W5_FUNCTION(double2fp)
{
    F8 d = w5_pop_double(call);
    if (call->failed) return nullptr;
    w5_push_int(call, fp16_double2fp(d));
    return w5_result(call);
}

W5_FUNCTION(fp2double)
{
    S4 f = pop_fp(call);
    if (call->failed) return nullptr;
    w5_push_double(call, fp16_fp2double(f));
    return w5_result(call);
}

W5_FUNCTION(rand_double)
{
    w5_push_int(call, fp16_double2fp(genrand64_real1()));
    return w5_result(call);
}
