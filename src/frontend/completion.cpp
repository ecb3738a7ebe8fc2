// Tab completion: what can follow at the cursor.  The first word of a line is
// a command name or the start of an entry; after a command come the words
// that command takes and variable names.
#include "frontend/completion.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <readline/readline.h>

#include "commands/commands.h"

namespace {

struct command_words {
    const char *command;
    const char *words[10];  // null-terminated
};

// The option words each command reads, as the user types them.
const command_words option_words[] = {
    {"clear", {"all"}},
    {"code", {"c", "java", "integer"}},
    {"compare", {"with"}},
    {"derivative", {"all"}},
    {"eliminate", {"all", "using"}},
    {"factor", {"number"}},
    {"flist", {"factor"}},
    {"help", {"all", "usage", "equations", "geometry"}},
    {"integrate", {"definite"}},
    {"laplace", {"inverse"}},
    {"list", {"export"}},
    {"nintegrate", {"trapezoidal"}},
    {"replace", {"constants", "with"}},
    {"set", {"no", "debug", "columns", "case_sensitive", "display2d", "preserve_roots",
             "true_modulus", "color", "finance"}},
    {"simplify", {"symbolic", "quick", "poly"}},
    {"unfactor", {"fully"}},
};

// Commands whose arguments never name a variable.
const char *const no_variables[] = {"clear", "code", "compare", "copy", "flist", "help",
                                    "list", "optimize", "pause", "push", "quit", "roots",
                                    "set", "simplify", "tally", "unfactor", "real",
                                    "imaginary", "read", "save"};

bool is_one_of(const char *name, const char *const *list, size_t count) {
    for (size_t k = 0; k < count; k++)
        if (strcmp(name, list[k]) == 0) return true;
    return false;
}

void add_if_prefix(std::vector<std::string> &out, const char *word, const char *text,
                   size_t len) {
    if (strncasecmp(word, text, len) == 0) out.emplace_back(word);
}

void add_variables(std::vector<std::string> &out, const char *text, size_t len) {
    for (int k = 0; k < MAX_VAR_NAMES && var_names[k]; k++)
        add_if_prefix(out, var_names[k], text, len);
}

// The command named by the first word of line, or -1.
int leading_command(const char *line) {
    const char *s = line;
    while (*s == ' ' || *s == '\t') s++;
    int len = 0;
    while (s[len] && ((s[len] >= 'a' && s[len] <= 'z') || (s[len] >= 'A' && s[len] <= 'Z')))
        len++;
    return len ? find_command(s, len) : -1;
}

std::vector<std::string> pending;  // the matches readline is taking one by one
size_t next_match = 0;

char *match_generator(const char *, int state) {
    if (state == 0) next_match = 0;
    if (next_match >= pending.size()) return nullptr;
    return strdup(pending[next_match++].c_str());
}

// True when the line starts with "read" or "save", whose argument is a file.
bool file_command_line() {
    int ci = leading_command(rl_line_buffer);
    if (ci < 0) return false;
    const char *name = command_table[ci].name;
    return strcmp(name, "read") == 0 || strcmp(name, "save") == 0;
}

// True when the word at start is the file name of "read" or "save".
bool names_a_file(int start) {
    return strspn(rl_line_buffer, " \t") < (size_t)start && file_command_line();
}

// A file name is one word up to a blank or a quote: "/" and "." belong to it.
char *word_breaks() {
    static char file_breaks[] = " \t\"";
    return file_command_line() ? file_breaks : nullptr;
}

char **complete(const char *text, int start, int end) {
    rl_attempted_completion_over = 1;  // file names only where a file is named
    if (names_a_file(start)) return rl_completion_matches(text, rl_filename_completion_function);
    pending = completions_for(rl_line_buffer, start, end);
    if (pending.empty()) return nullptr;
    return rl_completion_matches("", match_generator);
}

}  // namespace

std::vector<std::string> completions_for(const char *line, int start, int end) {
    std::vector<std::string> out;
    const char *text = line + start;
    size_t len = (size_t)(end - start);
    bool first_word = strspn(line, " \t") >= (size_t)start;
    if (first_word) {
        for (const command_entry &c : command_table) add_if_prefix(out, c.name, text, len);
        add_variables(out, text, len);
        return out;
    }
    int ci = leading_command(line);
    if (ci < 0) {  // an entry: only variables can be completed
        add_variables(out, text, len);
        return out;
    }
    const char *name = command_table[ci].name;
    for (const command_words &cw : option_words) {
        if (strcmp(cw.command, name) != 0) continue;
        for (const char *const *w = cw.words; *w; w++) add_if_prefix(out, *w, text, len);
    }
    if (strcmp(name, "help") == 0)
        for (const command_entry &c : command_table) add_if_prefix(out, c.name, text, len);
    if (!is_one_of(name, no_variables, sizeof no_variables / sizeof no_variables[0]))
        add_variables(out, text, len);
    return out;
}

void init_completion() {
    rl_readline_name = "vorelix";
    rl_attempted_completion_function = complete;
    rl_completion_word_break_hook = word_breaks;
    rl_basic_word_break_characters = const_cast<char *>(" \t\n\"\\'`@$><=;|&{(+-*/^%!#,)}");
}
