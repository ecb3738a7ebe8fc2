// The session options and the set command that shows and changes them.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "commands/commands.h"
#include "core/list.h"
#include "core/parse.h"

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

// Reads the value word at text (up to white space) as a whole decimal number
// into *number: an optional sign (only when negative_ok), digits, and an int.
// False when the word is anything else.
static bool read_int_word(const char *text, bool negative_ok, int *number) {
    const char *cp = text;
    if (*cp == '+' || (negative_ok && *cp == '-')) cp++;
    if (!isdigit((unsigned char)*cp)) return false;
    errno = 0;
    char *end = nullptr;
    long k = strtol(text, &end, 10);
    if (errno == ERANGE || k > INT_MAX || k < INT_MIN) return false;
    if (*end != '\0' && !isspace((unsigned char)*end)) return false;
    *number = (int)k;
    return true;
}

// Changes one option; text after its value is ignored.  A number that is
// not a whole number word (abc, 10x, -5 columns) changes nothing.
int set_options(char *text) {
    const char *const start = text;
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
        if (!read_int_word(value, is_debug, &number)) {
            // The caret goes under the value: the handler's text begins at input_column.
            put_up_arrow((int)(value - start),
                         is_debug ? "The debug level must be a whole number."
                                  : "The number of columns must be a whole number, 0 or more.");
            return 0;
        }
    }
    if (is_debug)
        debug_level = number;
    else
        screen_columns = number;
    return 1;
}
