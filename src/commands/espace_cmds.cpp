// The small commands that manage equation spaces and the session: clear,
// copy, push, pause and quit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>


#include "commands/commands.h"
#include "core/flag_guard.h"
#include "core/list.h"
#include "core/message.h"

int clear_cmd(char *args) {
    char *text = skip_space(args);
    if (is_all(text)) {
        // Whatever follows "all" is ignored: everything is cleared.
        clear_all();
        return 1;
    }
    int first, last;
    if (!get_range_eol(&text, &first, &last)) return 0;
    for (int i = first; i <= last; i++) {
        n_lhs[i] = 0;
        n_rhs[i] = 0;
    }
    return 1;
}

int copy_cmd(char *args) {
    char *text = args;
    int first, last;
    if (!get_range_eol(&text, &first, &last)) return 0;
    // Mark the sources first, so copies that land inside the range are not
    // copied a second time.
    bool source[N_EQUATIONS] = {};
    int wanted = 0;
    for (int i = first; i <= last; i++) wanted += source[i] = n_lhs[i] > 0;
    // All copies or none: refuse before copying when they cannot all fit.
    if (wanted > free_espaces()) no_free_espace();
    for (int i = first; i <= last; i++) {
        if (!source[i]) continue;
        int j = next_espace();
        memcpy(lhs[j], lhs[i], sizeof(token) * (size_t)n_lhs[i]);
        n_lhs[j] = n_lhs[i];
        if (n_rhs[i] > 0) memcpy(rhs[j], rhs[i], sizeof(token) * (size_t)n_rhs[i]);
        n_rhs[j] = n_rhs[i];
        return_result(j);
    }
    return 1;
}

// Puts the one-line text of space i, with 20-digit numbers, into the line
// editor's history.  0 when the text could not be built.
int push_en(int i) {
    char *s;
    {
        const flag_guard<int> twenty_digits(high_prec, 1);
        s = list_equation(i, 0);
    }
    if (!s) return 0;
    int added = add_to_history(s);
    free(s);
    return added;
}

int push_cmd(char *args) {
    int i = get_default_en(args);
    if (i < 0) return 0;
    // Confirm only what really reached the history.
    if (!push_en(i)) return 0;
    if (debug_level >= 0) msg_text("Equation pushed.  Hit the UP key to access.\n");
    return 1;
}

// Waits for a line; 0 when it starts with "quit" or "abort", so callers can
// stop a long listing.
int pause_cmd(char *text) {
    const char *message = (text && *text) ? text : "Please Press Enter";
    snprintf(prompt_str, sizeof prompt_str, " ==== %s ==== ",
             html_flag ? html_escaped(message).c_str() : message);
    answer_line line;
    char *buf = line.read();
    if (strncasecmp(buf, "quit", 4) == 0 || strncasecmp(buf, "abort", 5) == 0) return 0;
    return 1;
}

int quit_cmd(char *args) {
    if (extra_garbage(args)) return 0;
    exit_program(0);
}
