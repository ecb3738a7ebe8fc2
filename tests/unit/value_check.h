// A table row that pins the form a rewrite leaves must also keep the value:
// input and output are compared at random points by the property harness's
// evaluator, so a wrong sign or coefficient cannot hide behind a form.
#pragma once

#include <string>

#include "prop_common.h"

// Input and output agree at random points (positive ones when the rule is
// only meant for positive values, as splitting a power of a product is).
inline testing::AssertionResult same_value_as(const token *in, int n_in, const token *out,
                                              int n_out, bool positive_only = false) {
    prop_compare_options opt;
    opt.point.negative = !positive_only;
    return prop_same_value(in, n_in, out, n_out, 20261222u, opt);
}
