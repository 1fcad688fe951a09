#pragma once
// MPFR's correctly rounded results, with the double format's precision and
// exponent range (subnormals included), for the Linux tests and the tool
// that writes the expected results for the Windows builds.

#include <mpfr.h>

#include "CorrectRoundingCases.h"

namespace tandrel::crtest {

// f(c) in `out` (initialised by the caller, of any precision), rounded to nearest.
inline int mpfrEvaluate(Function f, Case c, mpfr_t out) {
    mpfr_t x, y;
    mpfr_init2(x, 53);
    mpfr_init2(y, 53);
    mpfr_set_d(x, c.x, MPFR_RNDN);
    mpfr_set_d(y, c.y, MPFR_RNDN);
    int inexact = 0;
    switch (f) {
    case Function::log1p: inexact = mpfr_log1p(out, x, MPFR_RNDN); break;
    case Function::expm1: inexact = mpfr_expm1(out, x, MPFR_RNDN); break;
    case Function::cos: inexact = mpfr_cos(out, x, MPFR_RNDN); break;
    case Function::tan: inexact = mpfr_tan(out, x, MPFR_RNDN); break;
    case Function::pow: inexact = mpfr_pow(out, x, y, MPFR_RNDN); break;
    }
    mpfr_clear(x);
    mpfr_clear(y);
    return inexact;
}

// The double nearest f(c).
inline double mpfrReference(Function f, Case c) {
    const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(-1073);  // the double format: 2^-1074 the least subnormal
    mpfr_set_emax(1024);
    mpfr_t out;
    mpfr_init2(out, 53);
    const int inexact = mpfrEvaluate(f, c, out);
    mpfr_subnormalize(out, inexact, MPFR_RNDN);
    const double result = mpfr_get_d(out, MPFR_RNDN);
    mpfr_clear(out);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return result;
}

// Whether the exact value is within 2^scale err of 2^scale (hi + lo), the
// difference taken at the exact value's precision; the difference in `error`.
inline bool withinBound(mpfr_t exactValue, double hi, double lo, double err, int scale,
                        double& error) {
    mpfr_t difference, bound;
    mpfr_inits2(mpfr_get_prec(exactValue), difference, bound, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(difference, hi, MPFR_RNDN);
    mpfr_add_d(difference, difference, lo, MPFR_RNDN);
    mpfr_mul_2si(difference, difference, scale, MPFR_RNDN);
    mpfr_sub(difference, difference, exactValue, MPFR_RNDN);
    mpfr_abs(difference, difference, MPFR_RNDN);
    mpfr_set_d(bound, err, MPFR_RNDN);
    mpfr_mul_2si(bound, bound, scale, MPFR_RNDN);
    const bool within = mpfr_cmp(difference, bound) <= 0;
    error = mpfr_get_d(difference, MPFR_RNDN);
    mpfr_clears(difference, bound, static_cast<mpfr_ptr>(nullptr));
    return within;
}

}  // namespace tandrel::crtest
