// Fixed-point math module: the math module's functions on fixed-point
// numbers (fp16.h) instead of doubles. A fixed-point number travels on the
// stack as a 64-bit integer: its low 32 bits are the value, and results are
// pushed sign-extended. The conversions and random integers it shares with
// the math module live in math_shared.cpp.
#include "fp16.h"
#include "module_support.h"
#include "mt19937-64.h"
#include "w5module.h"

namespace {

// Pops a fixed-point number: the low 32 bits of a 64-bit integer.
U1 *pop_fp(S4 *value, U1 *sp, U1 *sp_top)
{
    S8 raw;
    sp = stpopi(reinterpret_cast<U1 *>(&raw), sp, sp_top);
    if (sp != nullptr) *value = static_cast<S4>(static_cast<uint32_t>(raw));
    return sp;
}

// Pops x and pushes f(x).
U1 *unary_fp(S4 (*f)(S4), const char *name, U1 *sp, U1 *sp_top, U1 *sp_bottom)
{
    S4 x;
    sp = pop_fp(&x, sp, sp_top);
    if (sp == nullptr) return stack_corrupt(name);
    sp = stpushi(f(x), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt(name);
    return sp;
}

// Pops b and then a (a was pushed first) and pushes f(a, b). The lines of a
// refused first pop and of a refused push replace the standard line when given.
U1 *binary_fp(S4 (*f)(S4, S4), const char *name, U1 *sp, U1 *sp_top, U1 *sp_bottom,
              const char *first_pop_line = nullptr, const char *push_line = nullptr)
{
    S4 a, b;
    sp = pop_fp(&b, sp, sp_top);
    if (sp == nullptr) return first_pop_line ? fail_with(first_pop_line) : stack_corrupt(name);
    sp = pop_fp(&a, sp, sp_top);
    if (sp == nullptr) return stack_corrupt(name);
    sp = stpushi(f(a, b), sp, sp_bottom);
    if (sp == nullptr) return push_line ? fail_with(push_line) : stack_corrupt(name);
    return sp;
}

} // namespace

#define W5_UNARY_FP(name, routine)                                \
    W5_EXPORT U1 *name(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)   \
    {                                                             \
        return unary_fp(routine, #name, sp, sp_top, sp_bottom);   \
    }

#define W5_BINARY_FP(name, routine)                               \
    W5_EXPORT U1 *name(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)   \
    {                                                             \
        return binary_fp(routine, #name, sp, sp_top, sp_bottom);  \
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

W5_EXPORT U1 *atan2double(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    // x is pushed first, y last: atan2(y, x).
    return binary_fp([](S4 x, S4 y) { return fp16_atan2(y, x); }, "atan2double", sp, sp_top, sp_bottom);
}

W5_EXPORT U1 *subdouble(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    return binary_fp(fp16_sub, "subdouble", sp, sp_top, sp_bottom, "subouble: ERROR: stack corrupt!");
}

W5_EXPORT U1 *muldouble(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    return binary_fp(fp16_mul, "muldouble", sp, sp_top, sp_bottom, nullptr, "mulouble: ERROR: stack corrupt!");
}

W5_EXPORT U1 *double2fp(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    F8 d;
    sp = stpopd(reinterpret_cast<U1 *>(&d), sp, sp_top);
    if (sp == nullptr) return stack_corrupt("double2fp");
    sp = stpushi(fp16_double2fp(d), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("double2fp");
    return sp;
}

W5_EXPORT U1 *fp2double(U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *)
{
    S4 f;
    sp = pop_fp(&f, sp, sp_top);
    if (sp == nullptr) return stack_corrupt("fp2double");
    sp = stpushd(fp16_fp2double(f), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("fp2double");
    return sp;
}

W5_EXPORT U1 *rand_double(U1 *sp, U1 *, U1 *sp_bottom, U1 *)
{
    sp = stpushi(fp16_double2fp(genrand64_real1()), sp, sp_bottom);
    if (sp == nullptr) return stack_corrupt("rand_double");
    return sp;
}
