// The result of a solve typed at the prompt, shown.
#include "commands/commands.h"
#include "core/message.h"
#include "engine/solve/solve.h"

// Shows every recorded solution space in order, or space en when none is recorded, then drops the
// record.
void print_solve_result(int en) {
    const std::vector<int> &spaces = solve_solution_spaces();
    const std::vector<int> &multiplicity = solve_solution_multiplicities();
    const size_t n = spaces.size();
    if (n > 1) msg_list("There are %d solutions:\n", (int)n);
    if (n == 0) {
        return_result(en);
    } else {
        for (size_t k = 0; k < n; k++) {
            return_result(spaces[k]);
            // Entry k belongs to spaces[k], so both lists need equal length.
            if (multiplicity[k] > 1) msg_list("This root has multiplicity %d.\n", multiplicity[k]);
        }
    }
    // Comes after the loop, which still reads both lists through references.
    solve_forget_solutions();
    print_solve_note();
}
