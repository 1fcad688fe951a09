/* The C library's mathematics. The classification macros are the
   compiler's built-ins, so they need nothing from the library. */
#ifndef TANDREL_DARWIN_MATH_H
#define TANDREL_DARWIN_MATH_H

#include "_darwin_types.h"

/* Provides the floating-point constants, the classification and comparison macros and the function
   prototypes of the C mathematics library. The macros expand in place to compiler built-ins and
   accept any floating type, while the functions are only declared here and must come from the
   library at link time. Helper macros generate the prototypes, one use giving the double, float
   and long double forms, and are undefined afterwards so that they do not leak into including
   code. */
typedef float float_t;
typedef double double_t;

/* Positive infinity in each of the three types, the value a function returns on overflow under
   default rounding. */
#define HUGE_VAL __builtin_huge_val()
#define HUGE_VALF __builtin_huge_valf()
#define HUGE_VALL __builtin_huge_vall()
#define INFINITY __builtin_inff()
/* A quiet NaN of type float. It compares unequal even to itself, so test with isnan and not with
   ==. */
#define NAN __builtin_nanf("")
#define FP_NAN 1
#define FP_INFINITE 2
#define FP_ZERO 3
#define FP_NORMAL 4
#define FP_SUBNORMAL 5
/* Written as a subtraction because 2147483648 does not fit in int, so negating it directly would
   give a wider type. */
#define FP_ILOGB0 (-2147483647 - 1)
/* Equal to FP_ILOGB0, so an ilogb result alone does not tell zero from NaN. */
#define FP_ILOGBNAN (-2147483647 - 1)
#define MATH_ERRNO 1
#define MATH_ERREXCEPT 2
/* Tells callers that maths errors show up as floating-point exception flags; code should not rely
   on errno after these functions. */
#define math_errhandling MATH_ERREXCEPT

/* The built-in takes its five results by position: NaN, infinite, normal, subnormal, zero. That is
   not the numeric order of the constants, and swapping two would mislabel values. */
#define fpclassify(x) __builtin_fpclassify(FP_NAN, FP_INFINITE, FP_NORMAL, FP_SUBNORMAL, FP_ZERO, x)
#define isfinite(x) __builtin_isfinite(x)
/* True for both infinities; signbit tells them apart. */
#define isinf(x) __builtin_isinf(x)
#define isnan(x) __builtin_isnan(x)
/* False for zero and subnormals as well as for infinities and NaN, so it is not the opposite of
   isnan. */
#define isnormal(x) __builtin_isnormal(x)
/* Looks at the sign itself, so it is true for -0.0, where x < 0 is false. */
#define signbit(x) __builtin_signbit(x)
/* These comparisons give false when either operand is NaN, without raising the invalid flag as the
   plain > and < operators do. */
#define isgreater(x, y) __builtin_isgreater(x, y)
#define isgreaterequal(x, y) __builtin_isgreaterequal(x, y)
#define isless(x, y) __builtin_isless(x, y)
#define islessequal(x, y) __builtin_islessequal(x, y)
/* False for NaN operands, unlike x != y, which is true for them. */
#define islessgreater(x, y) __builtin_islessgreater(x, y)
#define isunordered(x, y) __builtin_isunordered(x, y)

/* C linkage keeps the names unmangled so that C++ callers bind to the C library's functions. */
__TANDREL_BEGIN_DECLS

/* Each function in its double, float (f) and long double (l) form. */
#define __TANDREL_MATH(ret, name, ...) ret name(__VA_ARGS__) __TANDREL_NOEXCEPT;
#define __TANDREL_MATH1(name)                \
    double name(double) __TANDREL_NOEXCEPT;  \
    float name##f(float) __TANDREL_NOEXCEPT; \
    long double name##l(long double) __TANDREL_NOEXCEPT;
#define __TANDREL_MATH2(name)                       \
    double name(double, double) __TANDREL_NOEXCEPT; \
    float name##f(float, float) __TANDREL_NOEXCEPT; \
    long double name##l(long double, long double) __TANDREL_NOEXCEPT;

/* Macro uses several to a line, without semicolons, which clang-format would run
   together up to the end of the declarations. */
/* clang-format off */
__TANDREL_MATH1(acos) __TANDREL_MATH1(asin) __TANDREL_MATH1(atan) __TANDREL_MATH2(atan2)
__TANDREL_MATH1(cos) __TANDREL_MATH1(sin) __TANDREL_MATH1(tan)
__TANDREL_MATH1(acosh) __TANDREL_MATH1(asinh) __TANDREL_MATH1(atanh)
__TANDREL_MATH1(cosh) __TANDREL_MATH1(sinh) __TANDREL_MATH1(tanh)
__TANDREL_MATH1(exp) __TANDREL_MATH1(exp2) __TANDREL_MATH1(expm1)
__TANDREL_MATH1(log) __TANDREL_MATH1(log10) __TANDREL_MATH1(log2) __TANDREL_MATH1(log1p)
__TANDREL_MATH1(logb) __TANDREL_MATH1(fabs) __TANDREL_MATH1(cbrt) __TANDREL_MATH2(hypot)
__TANDREL_MATH2(pow) __TANDREL_MATH1(sqrt) __TANDREL_MATH1(erf) __TANDREL_MATH1(erfc)
__TANDREL_MATH1(lgamma) __TANDREL_MATH1(tgamma) __TANDREL_MATH1(ceil) __TANDREL_MATH1(floor)
__TANDREL_MATH1(nearbyint) __TANDREL_MATH1(rint) __TANDREL_MATH1(round) __TANDREL_MATH1(trunc)
__TANDREL_MATH2(fmod) __TANDREL_MATH2(remainder) __TANDREL_MATH2(copysign)
__TANDREL_MATH2(nextafter) __TANDREL_MATH2(fdim) __TANDREL_MATH2(fmax) __TANDREL_MATH2(fmin)

__TANDREL_MATH(double, frexp, double, int*) __TANDREL_MATH(float, frexpf, float, int*)
__TANDREL_MATH(long double, frexpl, long double, int*)
__TANDREL_MATH(double, ldexp, double, int) __TANDREL_MATH(float, ldexpf, float, int)
__TANDREL_MATH(long double, ldexpl, long double, int)
__TANDREL_MATH(double, modf, double, double*) __TANDREL_MATH(float, modff, float, float*)
__TANDREL_MATH(long double, modfl, long double, long double*)
__TANDREL_MATH(double, scalbn, double, int) __TANDREL_MATH(float, scalbnf, float, int)
__TANDREL_MATH(long double, scalbnl, long double, int)
__TANDREL_MATH(double, scalbln, double, long) __TANDREL_MATH(float, scalblnf, float, long)
__TANDREL_MATH(long double, scalblnl, long double, long)
__TANDREL_MATH(int, ilogb, double) __TANDREL_MATH(int, ilogbf, float)
__TANDREL_MATH(int, ilogbl, long double)
__TANDREL_MATH(long, lrint, double) __TANDREL_MATH(long, lrintf, float)
__TANDREL_MATH(long, lrintl, long double)
__TANDREL_MATH(long long, llrint, double) __TANDREL_MATH(long long, llrintf, float)
__TANDREL_MATH(long long, llrintl, long double)
__TANDREL_MATH(long, lround, double) __TANDREL_MATH(long, lroundf, float)
__TANDREL_MATH(long, lroundl, long double)
__TANDREL_MATH(long long, llround, double) __TANDREL_MATH(long long, llroundf, float)
__TANDREL_MATH(long long, llroundl, long double)
__TANDREL_MATH(double, remquo, double, double, int*) __TANDREL_MATH(float, remquof, float, float, int*)
__TANDREL_MATH(long double, remquol, long double, long double, int*)
__TANDREL_MATH(double, nexttoward, double, long double)
__TANDREL_MATH(float, nexttowardf, float, long double)
__TANDREL_MATH(long double, nexttowardl, long double, long double)
__TANDREL_MATH(double, fma, double, double, double) __TANDREL_MATH(float, fmaf, float, float, float)
__TANDREL_MATH(long double, fmal, long double, long double, long double)
__TANDREL_MATH(double, nan, const char*) __TANDREL_MATH(float, nanf, const char*)
__TANDREL_MATH(long double, nanl, const char*)

#undef __TANDREL_MATH
#undef __TANDREL_MATH1
#undef __TANDREL_MATH2

__TANDREL_END_DECLS
/* clang-format on */

#endif
