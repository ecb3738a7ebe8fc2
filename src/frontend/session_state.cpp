// Switching the process-wide variables between sessions (see session_state.h).
#include "frontend/session_state.h"

#include <cstdlib>
#include <cstring>

namespace {

session_state *active_session_state = nullptr;
// What the variables held when a session became active with none active
// before: a program's own use of them, put back by deactivate.
session_state outside_state;

// Copies the variables into s.
void save_into(session_state &s) {
#define VX_SAVE(name) memcpy((void *)&s.name, (const void *)&::name, sizeof ::name);
    VX_SESSION_STATE(VX_SAVE)
#undef VX_SAVE
}

// Copies s into the variables.
void load_from(const session_state &s) {
#define VX_LOAD(name) memcpy((void *)&::name, (const void *)&s.name, sizeof ::name);
    VX_SESSION_STATE(VX_LOAD)
#undef VX_LOAD
}

// Taken during static initialisation, when every variable still holds its
// initial value (constant initialisation comes before any dynamic one);
// gfp's initial value is dynamic, so it is set here.
session_state take_pristine() {
    session_state s;
    save_into(s);
    s.gfp = stdout;
    return s;
}

const session_state pristine_state = take_pristine();

// True for the variables save_line_state leaves alone: the spaces (given
// back by restore_spaces), the names and the work areas with their size.
bool line_driver_keeps(const char *name) {
    const char *const kept[] = {"var_names",  "lhs",       "rhs",
                                "n_lhs",      "n_rhs",     "n_equations",
                                "cur_equation", "n_tokens", "token_area_limit",
                                "scratch",    "tlhs",      "trhs",
                                "space_loan_spare_lhs", "space_loan_spare_rhs"};
    for (const char *k : kept)
        if (strcmp(k, name) == 0) return true;
    return false;
}

}  // namespace

void save_line_state(session_state &s) {
#define VX_SAVE_LINE(name) \
    if (!line_driver_keeps(#name)) memcpy((void *)&s.name, (const void *)&::name, sizeof ::name);
    VX_SESSION_STATE(VX_SAVE_LINE)
#undef VX_SAVE_LINE
}

void restore_line_state(const session_state &s) {
#define VX_LOAD_LINE(name) \
    if (!line_driver_keeps(#name)) memcpy((void *)&::name, (const void *)&s.name, sizeof ::name);
    VX_SESSION_STATE(VX_LOAD_LINE)
#undef VX_LOAD_LINE
}

const session_state &start_up_state() { return pristine_state; }

session_state *active_state() { return active_session_state; }

void activate(session_state *s) {
    if (s == active_session_state) return;
    save_into(active_session_state ? *active_session_state : outside_state);
    load_from(*s);
    active_session_state = s;
}

void deactivate() {
    if (!active_session_state) return;
    save_into(*active_session_state);
    load_from(outside_state);
    active_session_state = nullptr;
}

void release_state(session_state *s) {
    for (int i = 0; i < s->n_equations; i++) {
        free(s->lhs[i]);
        free(s->rhs[i]);
        s->lhs[i] = s->rhs[i] = nullptr;
    }
    s->n_equations = 0;
    for (auto &name : s->var_names) {
        free(name);
        name = nullptr;
    }
    for (token **area : {&s->scratch, &s->tlhs, &s->trhs, &s->space_loan_spare_lhs,
                         &s->space_loan_spare_rhs}) {
        free(*area);
        *area = nullptr;
    }
}
