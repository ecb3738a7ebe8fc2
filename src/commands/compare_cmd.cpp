// The compare command: decides whether two equations (or two expressions)
// are the same, trying stronger and stronger normalisations on the stored
// spaces, which get their typed forms back when the command ends.
//
//   compare 1 with 2     compare 1 2     compare 2 (with the current one)
//
// Sign variables: two sides are called the same only when they agree for
// every choice of their sign variables.  Comparing with every sign variable
// equal to every other would call sign1*a + sign2*b and sign1*a + sign1*b
// the same, although the first takes four values and the second two.  What
// is accepted instead is a one-to-one renaming of the sign variables, such as
// x = sign1*y^0.5 against x = sign2*y^0.5 from two separate solves: each side
// then takes exactly the values of the other.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/flag_guard.h"
#include "core/message.h"
#include "commands/commands.h"
#include "commands/space_cmds.h"
#include "core/backup.h"
#include "core/budget.h"
#include "core/list.h"
#include "display/flist.h"
#include "engine/expand/unfactor.h"
#include "engine/simplify/compare.h"
#include "engine/simplify/drivers.h"
#include "engine/simplify/simplify.h"
#include "engine/solve/solve.h"

namespace {

// The distinct sign variables of p with their numbers of occurrences, in
// increasing encoded order; the positions of all of them go to *where.
struct sign_use {
    long var;
    int count;
};
std::vector<sign_use> sign_uses(const token *p, int n, std::vector<int> *where) {
    std::vector<sign_use> uses;
    for (int i = 0; i < n; i += 2) {
        if (p[i].kind != K_VARIABLE || var_base(p[i].value.variable) != VC_SIGN) continue;
        if (where) where->push_back(i);
        long v = p[i].value.variable;
        auto it = std::find_if(uses.begin(), uses.end(), [&](const sign_use &u) { return u.var == v; });
        if (it == uses.end())
            uses.push_back({v, 1});
        else
            it->count++;
    }
    std::sort(uses.begin(), uses.end(), [](const sign_use &a, const sign_use &b) { return a.var < b.var; });
    return uses;
}

// Tries the one-to-one renamings of p1's sign variables into p2's, each
// variable only into one that occurs as often.  Renames p1 in place while it
// tries and puts it back as it was on every way out.
class sign_renamer {
  public:
    sign_renamer(token *p1, int n1, const token *p2, int n2) : p1_(p1), n1_(n1), p2_(p2), n2_(n2) {
        from_ = sign_uses(p1, n1, &where_);
        to_ = sign_uses(p2, n2, nullptr);
        for (int i : where_) original_.push_back(p1[i].value.variable);
    }
    ~sign_renamer() {
        for (size_t k = 0; k < where_.size(); k++) p1_[where_[k]].value.variable = (int32_t)original_[k];
    }
    // 1 when some renaming makes the sides equal, preferring one that makes
    // them equal and not opposite; *opposite as for se_compare.
    int search(int *opposite) {
        if (from_.empty() || from_.size() != to_.size()) return 0;
        std::vector<int> a, b;
        for (const sign_use &u : from_) a.push_back(u.count);
        for (const sign_use &u : to_) b.push_back(u.count);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b) return 0;
        image_.assign(from_.size(), -1);
        taken_.assign(to_.size(), false);
        found_ = 0;
        tries_ = 0;
        assign(0);
        *opposite = found_ == 2;
        return found_ != 0;
    }

  private:
    token *p1_;
    int n1_;
    const token *p2_;
    int n2_;
    std::vector<int> where_;
    std::vector<long> original_;
    std::vector<sign_use> from_, to_;
    std::vector<int> image_;
    std::vector<bool> taken_;
    int found_ = 0;  // 1: equal, 2: only opposite so far
    long tries_ = 0;
    long limit_ = std::max(24L, std::min((long)SIGN_RENAMING_LIMIT, SIGN_RENAMING_TOKENS / (n1_ + n2_)));

    // True when the search is over (an equal renaming found, or the limit).
    bool assign(size_t k) {
        if (k == from_.size()) return try_renaming();
        for (size_t j = 0; j < to_.size(); j++) {
            if (taken_[j] || to_[j].count != from_[k].count) continue;
            taken_[j] = true;
            image_[k] = (int)j;
            bool done = assign(k + 1);
            taken_[j] = false;
            if (done) return true;
        }
        return false;
    }
    bool try_renaming() {
        for (size_t q = 0; q < where_.size(); q++) {
            size_t k = 0;
            while (from_[k].var != original_[q]) k++;
            p1_[where_[q]].value.variable = (int32_t)to_[image_[k]].var;
        }
        int opp = 0;
        if (se_compare(p1_, n1_, p2_, n2_, &opp)) {
            if (!opp) {
                found_ = 1;
                return true;
            }
            found_ = 2;
        }
        return ++tries_ >= limit_;
    }
};

}  // namespace

int compare_sign_aware(token *p1, int n1, const token *p2, int n2, int *opposite) {
    const flag_guard<int> exact(sign_flag, 0);
    int opp = 0;
    int equal = se_compare(p1, n1, p2, n2, &opp);
    if (equal && !opp) {
        *opposite = 0;
        return 1;
    }
    // A renaming can only help where the sides agree once every sign
    // variable is taken as equal to every other.
    bool loose_equal;
    {
        const flag_guard<int> loose(sign_flag, 1);
        int o;
        loose_equal = se_compare(p1, n1, p2, n2, &o) != 0;
    }
    int renamed_opp = 0;
    int renamed = 0;
    if (loose_equal) {
        sign_renamer r(p1, n1, p2, n2);
        renamed = r.search(&renamed_opp);
    }
    if (renamed && !renamed_opp) {
        *opposite = 0;
        return 1;
    }
    *opposite = (equal || renamed) ? 1 : 0;
    return equal || renamed;
}

int compare_right_sides(int a, int b, int *opposite) {
    int self_opp = 0;
    if (!se_compare(rhs[a], n_rhs[a], rhs[a], n_rhs[a], &self_opp) || self_opp) {
        msg_text("Error in compare function or too many terms to compare!\n");
        return 0;
    }
    return compare_sign_aware(rhs[a], n_rhs[a], rhs[b], n_rhs[b], opposite);
}

int compare_left_sides(int a, int b) {
    int self_opp = 0;
    if (!se_compare(lhs[a], n_lhs[a], lhs[a], n_lhs[a], &self_opp) || self_opp) {
        msg_text("Error in compare function or too many terms to compare!\n");
        return 0;
    }
    int opp = 0;
    return compare_sign_aware(lhs[a], n_lhs[a], lhs[b], n_lhs[b], &opp) && !opp;
}

namespace {

void say(const char *text) {
    if (debug_level >= 0) msg_text("%s\n", text);
}

// Shows both spaces at debug level 0 or above.
void show_both(int a, int b) {
    if (debug_level < 0) return;
    list_sub(a);
    list_sub(b);
}

int compare_expressions(int a, int b) {
    simp_loop(lhs[a], &n_lhs[a]);
    simp_loop(lhs[b], &n_lhs[b]);
    bool same = compare_left_sides(a, b);
    if (!same) {
        say("Simplifying both expressions...");
        simpa_side(lhs[a], &n_lhs[a], 0, 1);
        simpa_side(lhs[b], &n_lhs[b], 0, 1);
        show_both(a, b);
        same = compare_left_sides(a, b);
    }
    if (!same) {
        uf_simp(lhs[a], &n_lhs[a]);
        uf_simp(lhs[b], &n_lhs[b]);
        same = compare_left_sides(a, b);
    }
    msg_text(same ? "Expressions are identical.\n" : "Expressions may differ.\n");
    return same ? 1 : 0;
}

// Two solved equations: their right sides in three stages.  -1 when none of
// them shows the right sides equal, else the command's result.
int compare_solved(int a, int b) {
    int opp = 0;
    simp_loop(rhs[a], &n_rhs[a]);
    simp_loop(rhs[b], &n_rhs[b]);
    bool same = compare_right_sides(a, b, &opp);
    if (!same) {
        say("Simplifying both equations...");
        simpa_side(rhs[a], &n_rhs[a], 0, 1);
        simpa_side(rhs[b], &n_rhs[b], 0, 1);
        show_both(a, b);
        same = compare_right_sides(a, b, &opp);
    }
    if (!same) {
        uf_simp(rhs[a], &n_rhs[a]);
        uf_simp(rhs[b], &n_rhs[b]);
        same = compare_right_sides(a, b, &opp);
    }
    if (!same) return -1;
    if (!opp && lhs[a][0].value.variable == lhs[b][0].value.variable) {
        msg_text("Equations are identical.\n");
        return 1;
    }
    msg_list("Variable (");
    list_proc(lhs[a], n_lhs[a], 0);
    msg_list(") in the first equation is equal to (");
    if (opp) msg_list("-");
    list_proc(lhs[b], n_lhs[b], 0);
    msg_list(") in the second equation.\n");
    return opp ? 0 : 1;
}

// Solves space i for zero in place: 0 = the rest.
bool solve_for_zero(int i) {
    token want = make_constant(0.0, 1);
    return solve_sub(&want, 1, lhs[i], &n_lhs[i], rhs[i], &n_rhs[i]) != 0;
}

bool zero_forms_equal(int a, int b) {
    int opp = 0;
    return compare_right_sides(a, b, &opp);  // an equation solved for zero may be negated
}

// Solves both for zero and expands their right sides; false (after the
// message) when a solve fails.
bool zero_and_expand(int a, int b) {
    if (!solve_for_zero(a) || !solve_for_zero(b)) {
        msg_text("Can't solve for zero!\n");
        return false;
    }
    uf_simp(rhs[a], &n_rhs[a]);
    uf_simp(rhs[b], &n_rhs[b]);
    return true;
}

int compare_equations(int a, int b) {
    if (solved_equation(a) && solved_equation(b)) {
        int r = compare_solved(a, b);
        if (r >= 0) return r;
    }
    say("Solving both equations for zero and unfactoring...");
    if (!zero_and_expand(a, b)) return 0;
    bool same = zero_forms_equal(a, b);
    if (!same) {
        say("Simplifying both equations...");
        simpa_side(rhs[a], &n_rhs[a], 0, 1);
        simpa_side(rhs[b], &n_rhs[b], 0, 1);
        same = zero_forms_equal(a, b);
    }
    if (!same) {
        if (!zero_and_expand(a, b)) return 0;
        same = zero_forms_equal(a, b);
    }
    msg_text(same ? "Equations are identical.\n" : "Equations may differ.\n");
    return same ? 1 : 0;
}

}  // namespace

int compare_cmd(char *args) {
    char *cp = skip_space(args);
    long k = INT_MIN + 2;  // no number: never a defined space
    if (isdigit((unsigned char)*cp)) {
        k = strtol(cp, &cp, 10);
        if (k > INT_MAX) k = INT_MAX;
    }
    int a = (int)(k - 1);
    if (notdefined(a)) return 0;
    cp = skip_space(cp);
    if (strcmp_tospace(cp, "with") == 0) cp = skip_param(cp);
    int b = get_default_en(cp);
    if (b < 0) return 0;
    if (a == b) {
        msg_text("Cannot compare an equation with itself.\n");
        return 0;
    }
    msg_text("Comparing #%d with #%d...\n", a + 1, b + 1);
    space_backup keep_a(a), keep_b(b);  // a query: both spaces as they were
    bool eq_a = n_rhs[a] > 0, eq_b = n_rhs[b] > 0;
    if (!eq_a && !eq_b) return compare_expressions(a, b);
    if (eq_a != eq_b) {
        msg_text("Cannot compare an expression with an equation.\n");
        return 0;
    }
    return compare_equations(a, b);
}
