// The two-dimensional fraction display and the fraction finder.
#pragma once

#include "core/expr.h"

extern int cur_line;  // output line being printed, 0 = baseline
extern int cur_pos;   // column reached on that line

double gcd(double a, double b);
double my_round(double x);
int f_to_fraction(double x, double *num, double *den);
void make_fractions(token *p, int *np);

int flist(const token *p, int n, int print, int column, int *top, int *bottom);
int flist_layout(const token *p, int n, int print, int line, int column, int level, int *top,
                 int *bottom);
int flist_sub(int i);
int flist_cmd(char *args);
