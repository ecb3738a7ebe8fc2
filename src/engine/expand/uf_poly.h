// Multiplying out polynomial sides with like terms combined as the products
// are formed, so that the work follows the size of the result and not the
// size of the fully distributed form.
//
// uf_tsimp (unfactor.h) distributes every product over its sum factors and
// only then lets simp_loop combine the like terms: k sums of m terms make
// m^k products before the first one is merged.  uf_poly_tsimp reaches the
// same result for a polynomial side by multiplying two factors at a time and
// merging each product into the terms already found, keyed by the term's
// sorted factors (a hash lookup instead of a comparison with every other
// term).
//
// The result is the one the distribute-then-combine rules give: the terms in
// the order of their first product in the distributed form, each with the
// factor order of that product, the constant in front.  That order survives
// early combination when no term's partial sum can vanish or change its sign
// before the end and the result does not open with a negative term (which
// the ordering pass would move).  Where like products of both signs meet (or
// the result opens with a negative term) and the distributed form fits in
// n_tokens, so that the rules themselves would finish, the rules' pairwise
// merging is replayed on the distributed terms instead, with one hash lookup
// per term and round.  Where the distributed form does not fit, the rules
// cannot finish and the early combination answers.
#pragma once

#include "core/expr.h"

// A side is polynomial when it is a sum of products whose factors are
// integer or power-of-two fraction (or, when the distributed form does not
// fit, any finite) constants, positive constants to non-integer powers
// (2^0.5), ordinary variables, e#, pi, sign variables and i# (sign^2 = 1,
// i#^2 = -1), such variables to positive integer constant powers, sums of
// such products, and powers of such sums to a constant that are already in
// simplified form (they stay whole, as uf_times leaves them).
//
// On a polynomial side: rewrites p in place into the multiplied-out,
// combined form that uf_tsimp gives, and returns 1.  When the result would
// not fit in n_tokens (or a coefficient overflows), calls error_huge() with
// p unchanged (beyond organize).  Returns 0, leaving p as it was apart from
// organize, when the side is not polynomial, or when the rules would finish
// but their arithmetic, folding or first ordering step cannot be followed
// exactly (fractions whose sums could round, very large constants, written
// powers of sign or i#, constants reached by folding sign or i# that meet
// other constants, constant powers where products of both signs meet, a
// side opening with a negative constant).
int uf_poly_tsimp(token *p, int *np);

