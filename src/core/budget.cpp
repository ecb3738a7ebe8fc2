#include "core/budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/expr.h"
#include "core/message.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VX_SLOW_BUILD 1
#endif
#endif

double simplify_budget_seconds = 10.0;
double calc_step_seconds = 5.0;
double kernel_budget_seconds = 5.0;
double line_budget_seconds = 30.0;
#ifdef VX_SLOW_BUILD
double budget_scale = 8.0;  // the same work takes several times longer here
#else
double budget_scale = 1.0;
#endif

namespace {

// The clock is read every interval checks, the interval fitted at each
// reading to how long the checks since the last one took, so that the
// readings come about TARGET_GAP apart: a loop whose steps each take
// milliseconds (a pair of long terms under the sanitizers) still stops
// close to its deadline, and a quick one reads the clock only every
// MAX_INTERVAL checks.
constexpr int MAX_INTERVAL = 1024;
constexpr double TARGET_GAP = 0.002;

double now() { return (double)clock() / CLOCKS_PER_SEC; }

struct {
    double deadline = HUGE_VAL;  // none in force
    double seconds = 0;
    const char *what = nullptr;
} current;

bool spent_in_line = false;
double spent_seconds = 0;
const char *spent_what = nullptr;
const char *command_name = nullptr;
const char *line_kind = "entry";

}  // namespace

namespace budget_detail {
int countdown = MAX_INTERVAL;
int interval = MAX_INTERVAL;
double last_read = 0;

// The next check reads the clock, counted as the only one since the last.
void read_at_next_check() {
    countdown = 1;
    interval = 1;
}

void check_clock() {
    if (spent_in_line) {
        read_at_next_check();
        abort_command(ABORT_BUDGET);
    }
    const double t = now();
    // interval checks came since the last reading.  When a budget forced
    // this reading they are counted as one: the time per check comes out
    // long and the interval short, and the next reading fits it again.
    const double per_check = (t - last_read) / interval;
    interval = per_check * MAX_INTERVAL <= TARGET_GAP ? MAX_INTERVAL
                                                      : std::max(1, (int)(TARGET_GAP / per_check));
    last_read = t;
    countdown = interval;
    if (t <= current.deadline) return;
    spent_in_line = true;
    spent_seconds = current.seconds;
    spent_what = current.what;
    read_at_next_check();
    abort_command(ABORT_BUDGET);
}
}  // namespace budget_detail

work_budget::work_budget(double seconds, const char *what)
    : saved_{current.deadline, current.seconds, current.what} {
    double s = seconds * budget_scale;
    double d = now() + s;
    if (d < current.deadline) {
        current.deadline = d;
        current.seconds = s;
        current.what = what;
        budget_detail::read_at_next_check();
    }
}

work_budget::work_budget(const state &fresh) : saved_{current.deadline, current.seconds, current.what} {
    current.deadline = fresh.deadline;
    current.seconds = fresh.seconds;
    current.what = fresh.what;
}

work_budget::~work_budget() {
    current.deadline = saved_.deadline;
    current.seconds = saved_.seconds;
    current.what = saved_.what;
}

line_budget::line_budget()
    : work_budget(state{now() + line_budget_seconds * budget_scale, line_budget_seconds * budget_scale,
                        "the whole line"}),
      saved_spent_(spent_in_line),
      saved_command_(command_name),
      saved_kind_(line_kind) {
    spent_in_line = false;
    command_name = nullptr;
    line_kind = "entry";
    budget_detail::read_at_next_check();
}

line_budget::~line_budget() {
    spent_in_line = saved_spent_;
    command_name = saved_command_;
    line_kind = saved_kind_;
}

void budget_set_command(const char *name) { command_name = name; }

void budget_set_line_kind(const char *kind) { line_kind = kind; }

bool budget_spent() { return spent_in_line; }

void budget_report() {
    if (command_name)
        msg_text("The %s command stopped: %s took more than %g seconds.\n", command_name,
               spent_what ? spent_what : "its work", spent_seconds);
    else
        msg_text("The %s stopped: %s took more than %g seconds.\n", line_kind, spent_what ? spent_what : "its work",
               spent_seconds);
    msg_text("No equation space is changed.\n");
}
