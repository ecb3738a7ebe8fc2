// Two Vorelix sessions in one program: one solves an equation, the other
// differentiates, and each keeps its own spaces.  Prints what each line
// printed; exits 1 when a line fails.
#include <cstdio>
#include <exception>

#include "vorelix.h"

int main() {
    try {
        vx::session algebra, calculus;
        algebra.set_space(1, "a*x + b = c");
        std::printf("%s", algebra.run("x").c_str());
        calculus.run("y = t^3 + e#^t");
        std::printf("%s", calculus.run("derivative t").c_str());
        std::printf("space 1 of the first session:  %s\n", algebra.space(1).c_str());
        std::printf("space 1 of the second session: %s\n", calculus.space(1).c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vorelix: %s", e.what());
        return 1;
    }
    return 0;
}
