// Prime factoring of integers below 1e14 by trial division, and the
// rewriting of integer constants into products of prime powers.
//
// Doubles hold every integer below 2^53 exactly, so the whole factoring
// runs in floating point.
#include "engine/simplify/intfactor.h"

#include <cmath>
#include <cstring>

double unique[UNIQUE_MAX];
int ucnt[UNIQUE_MAX];
int uno;

namespace {

double remaining;    // the cofactor not yet factored
double trial_limit;  // sqrt(|remaining|) + 1

// Gaps between consecutive integers coprime to 210 = 2*3*5*7, starting at 1:
// 1 + 10 = 11, 13, 17, 19, 23, ... 211, then the same residues 210 higher.
constexpr double wheel[48] = {10, 2, 4, 2, 4, 6, 2, 6, 4, 2, 4, 6, 6, 2, 6, 4,
                              2, 6, 4, 6, 8, 4, 2, 4, 2, 4, 8, 6, 4, 6, 2, 4,
                              6, 2, 6, 6, 4, 2, 4, 6, 2, 6, 4, 2, 4, 2, 10, 2};

inline void set_remaining(double r) {
    remaining = r;
    trial_limit = std::sqrt(std::fabs(r)) + 1;
}

}  // namespace

void factor_one_try(double p) {
    if (!(std::fabs(p) > 1)) {
        // Dividing by 1 or -1 never ends; -1 is recorded once, for a
        // negative cofactor.
        if (p == -1 && remaining < 0) {
            if (uno > 0 && unique[uno - 1] == -1) {
                ucnt[uno - 1]++;
            } else if (uno < UNIQUE_MAX) {
                unique[uno] = -1;
                ucnt[uno] = 1;
                uno++;
            }
            set_remaining(-remaining);
        }
        return;
    }
    while (std::fmod(remaining, p) == 0) {
        if (uno > 0 && unique[uno - 1] == p) {
            ucnt[uno - 1]++;
        } else if (uno < UNIQUE_MAX) {
            unique[uno] = p;
            ucnt[uno] = 1;
            uno++;
        }
        set_remaining(remaining / p);
        // 1, 2 or -1 is all that can be left; factor_one records it.
        if (-1 <= remaining && remaining <= trial_limit) break;
    }
}

int factor_one(double x) {
    uno = 0;
    set_remaining(x);
    if (x == 0 || !(std::fabs(x) < 1e14) || std::fmod(x, 1.0) != 0) return 0;
    factor_one_try(2);
    factor_one_try(3);
    factor_one_try(5);
    factor_one_try(7);
    double d = 1;
    while (d <= trial_limit) {
        for (double gap : wheel) {
            d += gap;
            // The quotient of two integers below 2^53 is an integer exactly
            // when d divides the cofactor, and a division is much cheaper
            // than fmod; factor_one_try then confirms and records.
            double q = remaining / d;
            if (std::trunc(q) * d == remaining) factor_one_try(d);
        }
    }
    if (remaining != 1) factor_one_try(remaining);
    return 1;
}

double multiply_out_unique() {
    double result = 1;
    for (int k = 0; k < uno; k++)
        for (int j = 0; j < ucnt[k]; j++) result *= unique[k];
    return result;
}

// In place; the length grows, error_huge() before it would pass n_tokens.
int factor_int(token *p, int *np) {
    if (*np < 1) return 0;
    int changed = 0;
    for (int i = 0; i < *np; i += 2) {
        if (p[i].kind != K_CONSTANT) continue;
        if (!factor_one(p[i].value.constant)) continue;
        if (uno < 1 || (uno == 1 && ucnt[0] == 1)) continue;  // a prime or -1 stays
        const int n = *np;
        const int m_level = p[i].level + ((uno >= 2 && n > 1) ? 1 : 0);
        int len = -1;  // tokens of the product: entries, joined by operators
        for (int k = 0; k < uno; k++) len += (ucnt[k] > 1 ? 4 : 2);
        if (n - 1 + len > n_tokens) error_huge();
        memmove(p + i + len, p + i + 1, sizeof(token) * (size_t)(n - i - 1));
        int j = i;
        for (int k = 0; k < uno; k++) {
            if (k > 0) p[j++] = make_operator(OP_TIMES, m_level);
            if (ucnt[k] > 1) {
                p[j++] = make_constant(unique[k], m_level + 1);
                p[j++] = make_operator(OP_POWER, m_level + 1);
                p[j++] = make_constant(ucnt[k], m_level + 1);
            } else {
                p[j++] = make_constant(unique[k], m_level);
            }
        }
        *np = n - 1 + len;
        changed = 1;
        i += len - 1;  // the loop steps on to the operand after the product
    }
    check_expr(p, *np, "factor_int");
    return changed;
}
