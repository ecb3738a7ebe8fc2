// The two-dimensional fraction display: every division drawn as a numerator
// over a bar of dashes over a denominator, centred and nested to any depth,
// with the rest of the expression on the bar's line; and the flist command.
//
// The picture is printed one output line at a time, from the highest line to
// the lowest.  Line 0 is the baseline of the equation, numerators lie above
// it (positive lines), denominators below.  For every line the whole
// expression is walked again; only the pieces whose line is the one being
// printed (cur_line) write anything, each first padding with blanks up to its
// column (cur_pos counts the columns written on the line so far).
//
//              (a + b)          lines:   1   numerator
//      #1: x = -------                   0   baseline, with the bar
//                 c                     -1   denominator
//
// A numerator or denominator is measured before it is drawn, so that it can
// be centred over the bar and shifted clear of it: the numerator so that its
// lowest line is just above the bar, the denominator so that its highest line
// is just below.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/message.h"
#include "core/list.h"
#include "display/flist.h"
#include "engine/expand/group.h"

int cur_line;
int cur_pos;

namespace {

// Deeper nesting of fractions than this is shown in the one-line form: the
// picture would be hundreds of lines tall, drawing it costs time that grows
// with the square of the depth, and the recursion must stay well inside the
// stack whatever the input.
constexpr int MAX_LAYOUT_DEPTH = 100;
int layout_depth;
bool layout_too_deep;

// text into buf (size > 0 bytes), cut to fit; returns its whole length, as
// snprintf(buf, size, "%s", text) does.
int copy_text(char *buf, int size, const char *text) {
    const size_t len = strlen(text), n = std::min(len, (size_t)size - 1);
    memcpy(buf, text, n);
    buf[n] = '\0';
    return (int)len;
}

// Printable text of one token (constant, variable or operator) in buf;
// returns its length.  Kept out of the recursive layout so that its buffer
// does not sit in every layout frame ("%.2f" of a huge constant is long).
__attribute__((noinline)) int token_text(const token &t, char *buf, int size) {
    int len;
    if (t.kind == K_CONSTANT) {
        double d = t.value.constant;
        if (d == 0.0) d = 0.0;  // a negative zero prints as 0
        // An integer of at most 12 digits is its digits under %.12g.
        if (!finance_option && std::fabs(d) < 1e12 && std::trunc(d) == d)
            len = list_integer_text(buf, (size_t)size, d);
        else
            len = snprintf(buf, size, finance_option ? "%.2f" : "%.12g", d);
    } else if (t.kind == K_VARIABLE) {
        list_var(t.value.variable, LANG_NORMAL);
        len = copy_text(buf, size, var_str);
    } else {
        len = copy_text(buf, size, list_op_text(t.value.op));
    }
    return len < size ? len : size - 1;
}

// What one call of the layout tracks while it walks its run: whether it is
// printing, the columns used on its line and the parenthesis depth reached.
struct run_state {
    bool on;    // printing on this line
    int width;  // columns used so far on the run's baseline
    int level;  // current parenthesis depth
};

void put_text(run_state &s, const char *text, int len) {
    if (s.on) msg_write(gfp, text, (size_t)len);
    s.width += len;
}

void open_paren(run_state &s) {
    s.level++;
    if (s.on) set_color(s.level - 1);
    put_text(s, "(", 1);
}

void close_paren(run_state &s) {
    put_text(s, ")", 1);
    s.level--;
    if (s.on) set_color(s.level - 1);
}

__attribute__((noinline)) void put_token(run_state &s, const token &t) {
    char buf[400];
    int len = token_text(t, buf, (int)sizeof buf);
    put_text(s, buf, len);
}

// Prints the tokens p[from..to) in one-line form, opening and closing
// parentheses as the levels change, counted from the current depth.  The
// dummy operand after a factorial is skipped.
void put_inline(run_state &s, const token *p, int from, int to) {
    for (int i = from; i < to; i++) {
        while (s.level > p[i].level) close_paren(s);
        while (s.level < p[i].level) open_paren(s);
        if (list_negative_base(p, to, i)) {
            put_text(s, "(", 1);
            put_token(s, p[i]);
            put_text(s, ")", 1);
        } else {
            put_token(s, p[i]);
        }
        if (p[i].kind == K_OPERATOR && p[i].value.op == OP_FACTORIAL && i + 1 < to) i++;
    }
}

// The main division of p[r..n): of the divisions whose numerator starts at
// or after r, the one whose numerator starts furthest left; on equal starts
// the one of lower level, then the leftmost.  A numerator starts just after
// the nearest operator to its left of lower level than the division (or at
// 0).  Returns its position and the numerator's start in *start, or -1.
// Reads only; one pass, keeping the operators that can still bound a later
// numerator (strictly rising levels) on a stack.  A later division can only
// win by a lower level, so the pass stops once the best has min_div_level,
// the lowest level of any division in the run.
std::vector<int> open_ops;  // positions of those operators, reused between calls

int main_division(const token *p, int n, int r, int min_div_level, int *start) {
    int best = -1, best_start = 0, best_level = 0;
    open_ops.clear();
    for (int i = r; i < n; i++) {
        if (p[i].kind != K_OPERATOR) continue;
        int level = p[i].level;
        while (!open_ops.empty() && p[open_ops.back()].level >= level) open_ops.pop_back();
        if (p[i].value.op == OP_DIVIDE) {
            int s;
            if (!open_ops.empty())
                s = open_ops.back() + 1;
            else if (r == 0)
                s = 0;
            else
                s = -1;  // its numerator lies before r: already shown
            if (s >= 0 && (best < 0 || s < best_start || (s == best_start && level < best_level))) {
                best = i;
                best_start = s;
                best_level = level;
                if (best_level <= min_div_level) break;
            }
        }
        open_ops.push_back(i);
    }
    *start = best_start;
    return best;
}

// Measurements of the runs drawn during one flist_sub, which walks the whole
// picture once per output line: without them every line would measure every
// numerator and denominator again at every depth.  A small direct-mapped
// table; a clash only costs a new measurement.  Valid while measure_gen is
// the generation stored with an entry, and only while caching is on.
struct measure_entry {
    const token *p;
    int n, level, gen;
    int width, above, below;  // width, highest and lowest line relative to the baseline
};
constexpr int MEASURE_SLOTS = 4096;
measure_entry measures[MEASURE_SLOTS];
int measure_gen;
bool measure_cache_on;

measure_entry *measure_slot(const token *p, int n, int level) {
    size_t h = ((size_t)p / sizeof(token)) * 31u + (size_t)n * 7u + (size_t)level;
    return &measures[h % MEASURE_SLOTS];
}

// Width of the run p[0..n) at the given level, drawn with its baseline at
// line; widens *top and *bottom to the lines it would use.
int measure_run(const token *p, int n, int line, int column, int level, int *top, int *bottom) {
    measure_entry *e = measure_cache_on ? measure_slot(p, n, level) : nullptr;
    if (e && e->gen == measure_gen && e->p == p && e->n == n && e->level == level) {
        if (line + e->above > *top) *top = line + e->above;
        if (line + e->below < *bottom) *bottom = line + e->below;
        return e->width;
    }
    int t = line, b = line;
    int w = flist_layout(p, n, 0, line, column, level, &t, &b);
    if (e) *e = measure_entry{p, n, level, measure_gen, w, t - line, b - line};
    if (t > *top) *top = t;
    if (b < *bottom) *bottom = b;
    return w;
}

}  // namespace

// Measures (print 0) or draws (print 1) the token run p[0..n) with its
// baseline at the given line, its first character at the given column and
// parentheses counted from the given level.  Widens *top and *bottom to the
// lines it uses.  Returns the width in columns.  Reads the run only; when
// drawing, prints only what lies on cur_line and advances cur_pos.
int flist_layout(const token *p, int n, int print, int line, int column, int level, int *top,
                 int *bottom) {
    if (line > *top) *top = line;
    if (line < *bottom) *bottom = line;
    if (n <= 0) return 0;
    if (++layout_depth > MAX_LAYOUT_DEPTH) {
        layout_too_deep = true;
        layout_depth--;
        return 0;
    }
    run_state s{print && line == cur_line, 0, level};
    if (s.on) {
        set_color(level - 1);
        if (cur_pos < column) {  // the padding in one write
            msg_write(gfp, std::string((size_t)(column - cur_pos), ' ').data(), (size_t)(column - cur_pos));
            cur_pos = column;
        }
    }
    int min_div_level = 0;
    for (int i = 0; i < n; i++)
        if (p[i].kind == K_OPERATOR && p[i].value.op == OP_DIVIDE &&
            (min_div_level == 0 || p[i].level < min_div_level))
            min_div_level = p[i].level;
    int r = 0;
    for (;;) {
        int start;
        int div = min_div_level ? main_division(p, n, r, min_div_level, &start) : -1;
        if (div < 0) {
            put_inline(s, p, r, n);
            break;
        }
        put_inline(s, p, r, start);
        int dlevel = p[div].level;
        // The denominator runs up to the next operator not deeper than the
        // division.
        int end = div + 1;
        while (end < n && !(p[end].kind == K_OPERATOR && p[end].level <= dlevel)) end++;
        // Parentheses towards the division's level.  The bar stands in for
        // the innermost pair when the fraction is the whole group; when the
        // product goes on after the denominator (x^(a/b*c)), the pair is
        // printed so that the rest of the product stays inside it.
        bool bar_is_pair = s.level < dlevel && (end >= n || p[end].level < dlevel);
        if (s.level < dlevel) {
            while (s.level < dlevel - (bar_is_pair ? 1 : 0)) open_paren(s);
        } else {
            while (s.level > dlevel) close_paren(s);
        }
        int fcol = column + s.width;
        int ntop = line + 1, nbot = line + 1, dtop = line - 1, dbot = line - 1;
        int nw = measure_run(p + start, div - start, line + 1, fcol, dlevel, &ntop, &nbot);
        int dw = measure_run(p + div + 1, end - div - 1, line - 1, fcol, dlevel, &dtop, &dbot);
        int bar = nw > dw ? nw : dw;
        // Shift the numerator up so that its lowest line is line + 1, the
        // denominator down so that its highest line is line - 1.
        int nshift = line + 1 - nbot, dshift = line - 1 - dtop;
        if (ntop + nshift > *top) *top = ntop + nshift;
        if (dbot + dshift < *bottom) *bottom = dbot + dshift;
        if (print) {
            int t = 0, b = 0;
            if (cur_line >= nbot + nshift && cur_line <= ntop + nshift)
                flist_layout(p + start, div - start, 1, line + 1 + nshift, fcol + (bar - nw) / 2,
                             dlevel, &t, &b);
            if (s.on) {
                set_color(dlevel - 1);
                if (bar > 0) msg_write(gfp, std::string((size_t)bar, '-').data(), (size_t)bar);
                set_color(s.level - 1);
            }
            if (cur_line >= dbot + dshift && cur_line <= dtop + dshift)
                flist_layout(p + div + 1, end - div - 1, 1, line - 1 + dshift,
                             fcol + (bar - dw) / 2, dlevel, &t, &b);
        }
        s.width += bar;
        if (bar_is_pair) s.level = dlevel - 1;
        if (end >= n) break;
        r = end;
    }
    while (s.level > level) close_paren(s);
    if (s.on) cur_pos += s.width;
    layout_depth--;
    return s.width;
}

// Measures or draws one whole expression at baseline 0 from the given column;
// reports its highest and lowest lines.  After drawing selects the default
// colour.  Returns the width.
int flist(const token *p, int n, int print, int column, int *top, int *bottom) {
    *top = 0;
    *bottom = 0;
    int width = flist_layout(p, n, print, 0, column, 1, top, bottom);
    if (print) default_color();
    return width;
}

namespace {

// The body of flist_sub, run with the measurements cached.
int flist_sub_draw(int i, const char *prefix, int plen) {
    const token *left = lhs[i], *right = rhs[i];
    const int n_left = n_lhs[i], n_right = n_rhs[i];
    int lt, lb, rt = 0, rb = 0, ct = 0, cb = 0;
    int lw = flist(left, n_left, 0, 0, &lt, &lb);
    int cut = n_right;  // the right side's first part is right[0..cut)
    int rw = n_right > 0 ? flist(right, cut, 0, 0, &rt, &rb) : 0;
    int row = plen + lw + (n_right > 0 ? 3 + rw : 0);
    if (screen_columns != 0 && n_right > 0 && row >= screen_columns) {
        while (row >= screen_columns) {
            int k = cut - 1;
            while (k > 0 && !(right[k].kind == K_OPERATOR && right[k].level == 1 &&
                              (right[k].value.op == OP_PLUS || right[k].value.op == OP_MINUS ||
                               right[k].value.op == OP_MODULUS)))
                k--;
            if (k <= 0) {
                cut = 0;
                rw = 0;
                rt = rb = 0;
                row = plen + lw + 3;
                break;
            }
            cut = k;
            rw = flist(right, cut, 0, 0, &rt, &rb);
            row = plen + lw + 3 + rw;
        }
    }
    int cw = cut < n_right ? flist(right + cut, n_right - cut, 0, 0, &ct, &cb) : 0;
    if (layout_too_deep ||
        (screen_columns != 0 && (row >= screen_columns || cw >= screen_columns))) {
        msg_list("#%d: ", i + 1);
        return list1_sub(i, 0);
    }

    int top = lt > rt ? lt : rt, bottom = lb < rb ? lb : rb;
    int t, b;
    msg_putc(gfp, '\n');
    for (int line = top; line >= bottom; line--) {
        cur_line = line;
        cur_pos = 0;
        if (line == 0) {
            msg_put(gfp, prefix);
            cur_pos = plen;
        }
        flist(left, n_left, 1, plen, &t, &b);
        if (n_right > 0) {
            if (line == 0) {
                msg_put(gfp, " = ");
                cur_pos += 3;
            }
            if (cut > 0) flist(right, cut, 1, plen + lw + 3, &t, &b);
        }
        msg_putc(gfp, '\n');
    }
    if (cut < n_right) {
        msg_putc(gfp, '\n');
        for (int line = ct; line >= cb; line--) {
            cur_line = line;
            cur_pos = 0;
            flist(right + cut, n_right - cut, 1, 0, &t, &b);
            msg_putc(gfp, '\n');
        }
    }
    msg_putc(gfp, '\n');
    return 1;
}

}  // namespace

// Shows equation space i as a picture: "#i: " and the left side, " = " and
// the right side.  When screen_columns is set and the first row is too wide,
// the right side is cut before a top-level +, - or % and the rest drawn as a
// continuation below; when even that does not fit, or the fractions nest too
// deep to draw, the space is shown in the one-line form.  Returns 0 for an
// empty space, else 1 (or what the one-line form returns).
int flist_sub(int i) {
    if (i < 0 || i >= n_equations || n_lhs[i] <= 0) return 0;
    char prefix[32];
    int plen = snprintf(prefix, sizeof prefix, "#%d: ", i + 1);

    layout_too_deep = false;
    measure_gen++;  // the spaces may have changed since the last picture
    measure_cache_on = true;
    int result = flist_sub_draw(i, prefix, plen);
    measure_cache_on = false;
    return result;
}

int list_sub(int i) {
    if (i < 0 || i >= n_equations || n_lhs[i] <= 0) return 0;
    if (groupall) {
        group_sub(i);  // the stored equation keeps the regrouped form
        return flist_sub(i);
    }
    msg_list("#%d: ", i + 1);
    return list1_sub(i, 0);
}
