// The two-dimensional fraction display.
#pragma once

#include "core/expr.h"

extern int cur_line;  // output line being printed, 0 = baseline
extern int cur_pos;   // column reached on that line

int flist(const token *p, int n, int print, int column, int *top, int *bottom);
int flist_layout(const token *p, int n, int print, int line, int column, int level, int *top,
                 int *bottom);
int flist_sub(int i);
// Shows space i as "#i: " and its one-line listing, or as a picture (after
// regrouping it in place) when groupall is set; 0 when the space is empty.
int list_sub(int i);
