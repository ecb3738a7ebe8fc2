// The full simplifier (simpa_side) and the simplify command.  See simplify.h.
#include "engine/simplify/simplify.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/budget.h"
#include "core/flag_guard.h"
#include "core/fraction.h"
#include "core/list.h"
#include "engine/expand/group.h"
#include "engine/expand/unfactor.h"
#include "engine/poly/factor.h"
#include "engine/poly/poly.h"
#include "engine/simplify/constant.h"
#include "engine/simplify/drivers.h"
#include "engine/simplify/like_terms.h"
#include "engine/simplify/rationalize.h"

namespace {

// ---------------------------------------------------------------- helpers

// Counts one round of a repeat loop; a loop that has not settled within
// driver_round_limit() rounds is a fault, and the command is abandoned.
void count_round(int *rounds) {
    poll_interrupt();
    if (++*rounds > driver_round_limit()) abort_command(ABORT_INTERNAL);
}

// Where each of the last few rounds of one repeat loop ended.  The rounds are
// fixed functions of the expression, so a round that ends where an earlier
// one ended would go on repeating the rounds between until the round limit:
// such a loop has settled into a cycle (y^(2-x) + y^(1-x) factored into
// y^(1-x)*(y+1) and multiplied out again, say) and is left instead.  A 64-bit
// fingerprint stands for each expression, so that nothing is copied of one
// that may fill the work area; two different expressions share a
// fingerprint with a chance of about one in 2^64.
class round_watch {
  public:
    // True when p[0, n) ends this round where one of the last `kept` ended.
    bool repeats(const token *p, int n) {
        const uint64_t f = fingerprint(p, n);
        for (int k = 0; k < count_; k++)
            if (kept_[k] == f) return true;
        kept_[next_] = f;
        next_ = (next_ + 1) % kept;
        if (count_ < kept) count_++;
        return false;
    }

  private:
    static constexpr int kept = 4;  // the cycles found are of one or two rounds

    static uint64_t mix(uint64_t x) {  // a bijective scramble of 64 bits
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ULL;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    }
    static uint64_t fingerprint(const token *p, int n) {
        uint64_t f = mix((uint64_t)n);
        for (int i = 0; i < n; i++) {
            uint64_t value;
            if (p[i].kind == K_CONSTANT) {
                memcpy(&value, &p[i].value.constant, sizeof value);
            } else {
                value = (uint32_t)p[i].value.variable;  // or the operator, the same field
            }
            f = mix(f ^ ((uint64_t)(uint32_t)p[i].level << 2 | (uint64_t)(uint32_t)p[i].kind));
            f = mix(f ^ value);
        }
        return f;
    }

    uint64_t kept_[kept] = {};
    int count_ = 0, next_ = 0;  // next_: the oldest once all are kept
};

// simp_ssub(0, dv, power, times 1, constants 1), the form most steps use.
void ssub(token *p, int *np, double dv, int power_flag) { simp_ssub(p, np, 0, dv, power_flag, 1, 1); }

// The full expansion of the tidy phase, taken back when it aborts (other than
// ABORT_INTERNAL) and replaced by the light one.  tlhs holds the copy.
void protected_expansion(token *p, int *np) {
    memcpy(tlhs, p, sizeof(token) * (size_t)*np);
    n_tlhs = *np;
    try {
        uf_repeat(p, np);
        uf_tsimp(p, np);
        uf_repeat(p, np);
        uf_tsimp(p, np);
        return;
    } catch (const abort_error &e) {
        if (abort_passes_on(e.code)) throw;
    }
    memcpy(p, tlhs, sizeof(token) * (size_t)n_tlhs);
    *np = n_tlhs;
    uf_tsimp(p, np);
}

// Repeats round() until again() finds nothing more, counting each round
// (count_round) and leaving a loop whose round ends where a recent one
// ended (round_watch).
template <class Round, class Again>
void repeat_rounds(const token *p, const int *np, Round round, Again again) {
    int rounds = 0;
    round_watch watch;
    do {
        count_round(&rounds);
        round();
        if (watch.repeats(p, *np)) break;
    } while (again());
}

// Phase 1, fractions kept whole: everything but the polynomial loop.
void phase_whole(token *p, int *np, int quick_flag) {
    partial_flag = 2;
    poly_factor_long_sum(p, np);
    repeat_rounds(
        p, np, [&] { simp_ssub(p, np, VC_ALL, 0.0, 0, 1, 1); },
        [&] { return uf_power(p, np) || poly_factor(p, np, 1); });
    ssub(p, np, 0.0, 1);

    rationalize(p, np);
    unsimp_power(p, np);
    uf_times(p, np);
    simp_loop(p, np);
    uf_repeat(p, np);

    repeat_rounds(
        p, np, [&] { elim_loop(p, np); },
        [&] { return mod_simp(p, np); });

    simp_i(p, np);
    unsimp_power(p, np);
    uf_times(p, np);
    ssub(p, np, 1.0, 1);
    unsimp_power(p, np);
    uf_neg_help(p, np);
    uf_times(p, np);

    repeat_rounds(
        p, np, [&] { ssub(p, np, 1.0, 0); },
        [&] { return polydiv_simp(p, np) || uf_power(p, np) || super_factor(p, np, SF_UNLESS_GCD); });
    list_debug(2, p, *np, nullptr, 0);

    unsimp_power(p, np);
    uf_times(p, np);
    simp_loop(p, np);
    uf_pplus(p, np);
    simp_ssub(p, np, 0, 1.0, 1, 0, 1);

    repeat_rounds(
        p, np, [&] {
            uf_times(p, np);
            elim_loop(p, np);
        },
        [&] { return factor_power(p, np); });

    uf_times(p, np);
    factorv(p, np, VC_I);
    uf_times(p, np);
    factorv(p, np, VC_I);
    uf_power(p, np);

    repeat_rounds(
        p, np, [&] { ssub(p, np, 1.0, 0); },
        [&] { return uf_power(p, np) || super_factor(p, np, SF_EVERYWHERE); });

    if (quick_flag)
        uf_tsimp(p, np);
    else
        protected_expansion(p, np);
}

// Phase 2, fractions split: cancellation, factoring and division until
// none of them finds anything more.
void phase_split(token *p, int *np, int poly_flag, int quick_flag) {
    partial_flag = 0;
    poly_factor_long_sum(p, np);
    simpb_side(p, np, 1, 1);
    list_debug(1, p, *np, nullptr, 0);
    int rounds = 0;
    int factored = 0;  // the last success was a factoring
    // Each place that ends a round sets `factored` itself, so the expression
    // there tells whether the loop is going round in a cycle.
    round_watch after_division, after_factoring, after_remainder;
    for (;;) {
        count_round(&rounds);
        while (polydiv_simp(p, np)) {
            count_round(&rounds);
            factored = 0;
            simpb_side(p, np, 1, 1);
            if (after_division.repeats(p, *np)) return;
        }
        if (!factored) {
            int now = 0;
            while (poly_factor(p, np, 1)) {
                count_round(&rounds);
                factored = now = 1;
                simpb_side(p, np, 1, 1);
                if (after_factoring.repeats(p, *np)) return;
            }
            if (now) continue;
        }
        if (!div_remainder(p, np, poly_flag, quick_flag)) break;
        factored = 0;
        simpb_side(p, np, 1, 1);
        if (after_remainder.repeats(p, *np)) return;
    }
}

// Phase 3, fractions with a sum below kept whole: constant powers, the
// fraction finder, and a last round of division and factoring.
void phase_tidy(token *p, int *np, int poly_flag, int quick_flag) {
    partial_flag = 1;
    simp_constant_power(p, np);
    ssub(p, np, 1.0, 1);
    unsimp_power(p, np);
    make_fractions(p, np);
    factor_power(p, np);
    uf_tsimp(p, np);
    make_fractions(p, np);
    uf_power(p, np);
    integer_root_simp(p, np);

    simpb_side(p, np, 1, 3);
    int rounds = 0;
    round_watch after_remainder, after_factoring;
    while (div_remainder(p, np, poly_flag, quick_flag)) {
        count_round(&rounds);
        simpb_side(p, np, 1, 3);
        if (after_remainder.repeats(p, *np)) break;
    }
    while (poly_factor(p, np, 1)) {
        count_round(&rounds);
        simpb_side(p, np, 1, 3);
        if (after_factoring.repeats(p, *np)) break;
    }
    simpb_side(p, np, 1, 2);
}

}  // namespace

void simpa_side(token *p, int *np, int poly_flag, int quick_flag) {
    if (*np <= 1) return;
    // Each phase sets partial_flag for itself; the caller gets its own value
    // back, also when a phase aborts.
    const flag_guard<int> phases(partial_flag, partial_flag);
    const work_budget budget(simplify_budget_seconds, "one simplification");
    const unsplit_memory_scope unsplit;
    phase_whole(p, np, quick_flag);
    phase_split(p, np, poly_flag, quick_flag);
    phase_tidy(p, np, poly_flag, quick_flag);
}
