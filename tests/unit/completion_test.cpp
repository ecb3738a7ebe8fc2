// What Tab offers at each point of a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/expr.h"
#include "frontend/completion.h"

namespace {

// Completions of the last word of line (the cursor at its end).
std::vector<std::string> at_end(const char *line) {
    int end = (int)strlen(line);
    // Walks back to the last space: "help eq" has its end at 7 and its start at 5, so the word is
    // "eq". With no space in the line the start is 0 and the word is the whole line.
    int start = end;
    while (start > 0 && line[start - 1] != ' ') start--;
    return completions_for(line, start, end);
}

bool has(const std::vector<std::string> &v, const char *word) {
    return std::find(v.begin(), v.end(), word) != v.end();
}

TEST(Completion, ByPosition) {
    // A writable static array, because the table of names holds plain char pointers. Slot 0 is
    // only borrowed, and its old pointer is put back at the end so that later tests do not find
    // this name there.
    static char name[] = "velocity";
    char *saved = var_names[0];
    var_names[0] = name;  // a variable in use
    const struct {
        const char *line;
        // Words that must be among the completions and words that must not. Further completions go
        // unnoticed, so a new command or option does not break a row unless it is listed as not
        // offered.
        std::vector<const char *> offered, not_offered;
    } cases[] = {
        {"unfa", {"unfactor"}, {"fully"}},
        {"  si", {"simplify"}, {"sum"}},
        {"ve", {"velocity"}, {}},
        {"help eq", {"equations"}, {}},
        {"help simp", {"simplify"}, {}},
        {"simplify sym", {"symbolic"}, {"velocity"}},
        {"simp q", {"quick"}, {}},
        {"code j", {"java"}, {}},
        {"derivative a", {"all"}, {}},
        {"deri v", {"velocity"}, {}},
        {"laplace i", {"inverse"}, {}},
        {"integrate d", {"definite"}, {}},
        {"compare 1 w", {"with"}, {}},
        {"eliminate x u", {"using"}, {}},
        {"y = v", {"velocity"}, {"unfactor"}},
        {"list e", {"export"}, {"equations"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> got = at_end(c.line);
        for (const char *w : c.offered) EXPECT_TRUE(has(got, w)) << c.line << " -> " << w;
        for (const char *w : c.not_offered) EXPECT_FALSE(has(got, w)) << c.line << " -/> " << w;
    }
    var_names[0] = saved;
}

TEST(Completion, NothingWhereNothingFits) {
    // Relies on no variable in use starting with these letters, since names are offered too.
    EXPECT_TRUE(at_end("qqq").empty());
    EXPECT_TRUE(at_end("list zz").empty());
}

}  // namespace
