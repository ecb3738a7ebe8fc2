// The argument helpers every command handler shares: words, option values,
// equation numbers and ranges, variables, prompted input, and the display
// of a command's result.
//
// Equation numbers are typed and printed from 1 and stored from 0.  Every
// helper that refuses its input prints the reason first, so a handler only
// has to return 0.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/commands.h"
#include "core/list.h"
#include "core/message.h"
#include "core/parse.h"
#include "display/flist.h"

static inline bool is_blank(char c) { return isspace((unsigned char)c) != 0; }

char *skip_space(char *text) {
    while (*text && is_blank(*text)) text++;
    return text;
}

// Moves past the current word (which ends at white space or "="), the white
// space after it, and one "=" with its white space, so "debug 3" and
// "debug=3" both lead to the 3.
char *skip_param(char *text) {
    while (*text && !is_blank(*text) && *text != '=') text++;
    text = skip_space(text);
    if (*text == '=') text = skip_space(text + 1);
    return text;
}

// 0 when the first words of a and b are the same, ignoring case.  Words end
// at white space or at the end of the text, and the whole of the longer word
// is compared, so a prefix is not equal.
int strcmp_tospace(const char *a, const char *b) {
    for (;; a++, b++) {
        int ca = (*a && !is_blank(*a)) ? tolower((unsigned char)*a) : 0;
        int cb = (*b && !is_blank(*b)) ? tolower((unsigned char)*b) : 0;
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}

int is_all(const char *text) { return strcmp_tospace(text, "all") == 0; }

int extra_garbage(const char *text) {
    while (*text && is_blank(*text)) text++;
    if (*text == '\0') return 0;
    printf("Extra characters on command line.\n");
    return 1;
}

int notdefined(int i) {
    if (i < 0 || i >= n_equations || n_lhs[i] <= 0) {
        printf("Undefined equation.\n");
        return 1;
    }
    return 0;
}

// Reads an equation number typed from 1 at *textp and stores it 0-based in
// *index, or gives def when no digit is there.  A number too large for an
// int is clamped, so it fails the range check below like any other.
static void read_number(char **textp, int def, long *index) {
    if (!isdigit((unsigned char)**textp)) {
        *index = def;
        return;
    }
    long k = strtol(*textp, textp, 10);
    if (k > INT_MAX) k = INT_MAX;
    *index = k - 1;
}

static int valid_number(long i) {
    if (i < 0 || i >= n_equations) {
        printf("Invalid equation number.\n");
        return 0;
    }
    return 1;
}

// Reads "all", a number, or a range "a-b" (either end may be left out to mean
// the current equation).  Leaves *textp after what it read.
int get_range(char **textp, int *first, int *last) {
    char *text = skip_space(*textp);
    long f, l;
    if (is_all(text)) {
        text = skip_param(text);
        f = 0;
        l = n_equations - 1;
    } else {
        read_number(&text, cur_equation, &f);
        if (!valid_number(f)) return 0;
        if (*text != '-') {
            *textp = text;
            if (notdefined((int)f)) return 0;
            *first = *last = (int)f;
            return 1;
        }
        text = skip_space(text + 1);
        read_number(&text, cur_equation, &l);
        if (!valid_number(l)) return 0;
        if (l < f) {
            long t = f;
            f = l;
            l = t;
        }
    }
    *textp = text;
    int any = 0;
    for (long i = f; i <= l; i++) {
        if (n_lhs[i] > 0) {
            any = 1;
            break;
        }
    }
    if (!any) {
        printf("No equations defined in specified range.\n");
        return 0;
    }
    *first = (int)f;
    *last = (int)l;
    return 1;
}

int get_range_eol(char **textp, int *first, int *last) {
    if (!get_range(textp, first, last)) return 0;
    return !extra_garbage(*textp);
}

int get_default_en(char *text) {
    text = skip_space(text);
    long i;
    if (*text == '\0') {
        i = cur_equation;
    } else {
        long k = strtol(text, &text, 10);
        if (k > INT_MAX) k = INT_MAX;
        if (k < INT_MIN + 1) k = INT_MIN + 1;
        i = k - 1;
        if (extra_garbage(text)) return -1;
    }
    if (notdefined((int)i)) return -1;
    return (int)i;
}

char *parse_var2(long *v, char *text) {
    text = skip_space(text);
    const char *cp = parse_var(v, text);
    if (!cp) {
        printf("Invalid variable.\n");
        return nullptr;
    }
    return skip_space(text + (cp - text));
}

int prompt_var(long *v) {
    answer_line line;
    my_strlcpy(prompt_str, "Enter variable: ", sizeof prompt_str);
    char *cp = parse_var2(v, line.read());
    if (!cp) return 0;
    if (*cp) {
        printf("Only one variable may be specified.\n");
        return 0;
    }
    return 1;
}

// Reads lines with the caller's prompt until one parses as an expression; a
// parse error or an "=" has printed its message and asks again at a
// terminal, and fails the command when the answers come from a script.
// True when the expression is not empty.
int get_expr(token *p, int *np) {
    answer_line line;
    char *buf = line.data();
    for (;;) {
        line.read();
        if (!case_sensitive_flag) str_tolower(buf);
        const int column = input_column;
        const char *rest = parse_section(p, np, buf);
        if (rest && rest > buf && rest[-1] == '=') {  // an expression is asked for, not an equation
            input_column = column;
            put_up_arrow((int)(rest - 1 - buf), "An expression is expected here, without \"=\".");
            rest = nullptr;
        }
        if (rest) return *np > 0;
        answer_refused();
    }
}

int return_result(int i) { return list_sub(i); }
