// The fraction finder: recognising a floating-point constant as a ratio of
// two integers, and the number helpers it rests on.
#pragma once

#include "core/expr.h"

double gcd(double a, double b);
double my_round(double x);
int f_to_fraction(double x, double *num, double *den);
void make_fractions(token *p, int *np);
