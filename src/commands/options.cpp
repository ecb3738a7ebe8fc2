// The session options and the set command that shows and changes them.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "core/list.h"
#include "commands/commands.h"

int isno(const char *text) {
    return strcmp_tospace(text, "no") == 0 || strcmp_tospace(text, "off") == 0 ||
           strcmp_tospace(text, "false") == 0;
}

static void show_flag(int on, const char *name) { printf("%s%s\n", on ? "" : "no ", name); }

static void show_options() {
    printf("Options are set as follows:\n\n");
    printf("debug_level = %d\n", debug_level);
    show_flag(case_sensitive_flag, "case_sensitive");
    show_flag(color_flag, "color");
    printf("columns = %d\n", screen_columns);
    show_flag(groupall, "display2d");
    show_flag(preserve_roots, "preserve_roots");
    show_flag(true_modulus, "true_modulus");
    show_flag(finance_option, "finance");
}

int set_cmd(char *args) {
    if (*skip_space(args) == '\0') {
        show_options();
        return 1;
    }
    return set_options(args);
}

// The option words in the order they are tried, each matched over its first
// `significant` characters.  A null flag marks the two numeric options.
struct option_word {
    const char *word;
    int significant;
    int *flag;
};

static const option_word option_words[] = {
    {"debug", 5, nullptr},         {"columns", 7, nullptr},
    {"case", 4, &case_sensitive_flag}, {"display2d", 7, &groupall},
    {"preserve", 8, &preserve_roots},  {"true", 4, &true_modulus},
    {"color", 5, &color_flag},         {"finance", 7, &finance_option},
};

// The decimal number at text, 0 when none can be read, kept within an int.
static int read_int(const char *text) {
    long k = strtol(text, nullptr, 10);
    if (k > INT_MAX) return INT_MAX;
    if (k < INT_MIN) return INT_MIN;
    return (int)k;
}

// Changes one option; text after its value is ignored.
int set_options(char *text) {
    text = skip_space(text);
    if (*text == '\0') return 1;
    bool negate = isno(text);
    if (negate) text = skip_param(text);

    const option_word *opt = nullptr;
    for (const option_word &o : option_words) {
        if (strncasecmp(text, o.word, (size_t)o.significant) == 0) {
            opt = &o;
            break;
        }
    }
    if (!opt) {
        printf("Unknown set option.\n");
        return 0;
    }
    char *value = skip_param(text);
    bool off = negate || isno(value);

    if (opt->flag) {
        // Leave the terminal in its own colours, not in the last one drawn.
        if (opt->flag == &color_flag && off && color_flag) reset_attr();
        *opt->flag = off ? 0 : 1;
        return 1;
    }
    bool is_debug = opt == &option_words[0];
    int number = 0;
    if (!off) {
        if (*value == '\0') {
            printf(is_debug ? "Please specify a debug level number.\n"
                            : "Please specify how wide the screen is in columns.\n");
            return 0;
        }
        number = read_int(value);
    }
    if (is_debug) {
        debug_level = number;
    } else {
        // A negative width means nothing; it is taken as no limit.
        screen_columns = number < 0 ? 0 : number;
    }
    return 1;
}
