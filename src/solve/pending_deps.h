// Declarations of the simplifier drivers and expansion routines the solver
// and the numeric commands call, until their own headers are merged.
#pragma once

#include "core/expr.h"

int simp_loop(token *p, int *np);
int simp_ssub(token *p, int *np, long v, double dv, int power_flag, int times_flag,
              int const_mode);
int simp_side(token *p, int *np);
int simps_side(token *p, int *np, int zero_flag);
int factorv(token *p, int *np, long v);

int uf_power(token *p, int *np);
void uf_simp(token *p, int *np);
int ufactor(token *p, int *np);
int super_factor(token *p, int *np, int start_flag);
