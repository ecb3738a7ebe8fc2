// Start-up, signals, the prompt loop and the way out.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <libgen.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/parse.h"
#include "core/fraction.h"
#include "core/list.h"
#include "frontend/completion.h"
#include "frontend/frontend.h"

const char *prog_name = "vorelix";

[[noreturn]] void end_session(int status) {
    if (reading_from_memory()) throw session_end{status};
    printf("\n");
    reset_attr();
    printf("Thank you for using Vorelix!\n");
    if (html_flag) printf("</pre>\n");
    exit(status);
}

void get_screen_size(int *columns, int *rows) {
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return;
    if (ws.ws_col) *columns = ws.ws_col;
    if (ws.ws_row) *rows = ws.ws_row;
}

[[noreturn]] static void usage() {
    fprintf(stderr, "Usage: %s [ options ] [ input_files ]\n", prog_name);
    fprintf(stderr, "Options:\n");
    fprintf(stderr, "  -c               Toggle color mode.\n");
    fprintf(stderr, "  -h               Enable HTML mode.\n");
    fprintf(stderr, "  -m number        Specify a memory size multiplier.\n");
    fprintf(stderr, "  -t               Used when testing.\n");
    exit(1);
}

static const char *multiplier_text = nullptr;  // the -m argument, for messages

// n_tokens from the -m multiplier; exits through usage() when it is unusable:
// not a number, not above 0, less than one token, or more tokens than the
// work areas can be indexed with (MAX_N_TOKENS).  The product is a double, so
// nothing overflows on the way.
static void set_memory_multiplier(const char *text) {
    char *end;
    errno = 0;
    double m = strtod(text, &end);
    double product = m * DEFAULT_N_TOKENS;
    bool bad = end == text || *end != '\0' || errno == ERANGE || !(m > 0.0) ||
               !(product >= 1.0) || !(product < (double)MAX_N_TOKENS + 1.0);
    if (bad) {
        fprintf(stderr, "Invalid memory size multiplier specified!\n");
        usage();
    }
    n_tokens = (int)product;
    multiplier_text = text;
}

// Colour escapes are written only where they show: to a terminal that
// understands them, unless the user has asked for none through NO_COLOR.
static bool terminal_shows_colour() {
    const char *term = getenv("TERM");
    const char *no_color = getenv("NO_COLOR");
    if (no_color && *no_color) return false;
    if (term && strcmp(term, "dumb") == 0) return false;
    return isatty(STDOUT_FILENO);
}

// Reads the options; returns the index of the first input file name.
static int read_options(int argc, char **argv) {
    int c;
    bool toggle_colour = false;
    opterr = 0;  // the usage text says all there is to say
    while ((c = getopt(argc, argv, "tchm:")) != -1) {
        switch (c) {
        case 'c': toggle_colour = !toggle_colour; break;
        case 'h': html_flag = 1; break;
        case 'm': set_memory_multiplier(optarg); break;
        case 't': test_mode = 1; break;
        default: usage();
        }
    }
    // HTML pages show their colour tags wherever they are written.
    bool colour = html_flag || terminal_shows_colour();
    color_flag = colour != toggle_colour;
    return optind;
}

static void fphandler(int) {
    printf("Floating point exception.\n");
    abort_command(ABORT_FPE);
}

static void inthandler(int) { exit_program(0); }

static void alarmhandler(int) {
    printf("timeout\n");
    exit_program(0);
}

static void resizehandler(int) {
    int columns = 0, rows = 0;
    get_screen_size(&columns, &rows);
    if (columns && screen_columns) screen_columns = columns;
    if (rows && screen_rows) screen_rows = rows;
}

static void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// The floating-point handler leaves by throwing, so it must stay installed
// and unblocked (SA_NODEFER) for the next exception.
static void install_handlers() {
    install(SIGFPE, fphandler, SA_NODEFER);
    install(SIGINT, inthandler, 0);
    install(SIGWINCH, resizehandler, SA_RESTART);
    install(SIGALRM, alarmhandler, 0);
    alarm(3600);
}

static void fraction_self_test() {
    double num, den;
    if (!f_to_fraction(0.5, &num, &den) || !f_to_fraction(1.0 / 3.0, &num, &den))
        fprintf(stderr, "Cannot convert floating point values to fractions.\n");
}

static void print_banner() {
    printf("Vorelix Version %s\n", VX_VERSION);
    printf("Symbolic algebra at the terminal: solve, simplify, expand, differentiate.\n");
    printf("Written by the Vorelix developers; free to use and share.\n");
}

void prompt_once() {
    char *buf = (char *)tlhs;
    snprintf(prompt_str, sizeof prompt_str, "%d%s", cur_equation + 1,
             html_flag ? "-&gt; " : "-> ");
    try {
        getstring(buf, input_buffer_size());
    } catch (const abort_error &e) {
        report_abort(e.code);
        return;
    }
    run_line(buf);
}

[[noreturn]] void vorelix_main(int argc, char **argv) {
    prog_name = basename(argv[0]);
    init_gvars();
    gfp = stdout;
    setbuf(stdout, nullptr);
    get_screen_size(&screen_columns, &screen_rows);
    int first_file = read_options(argc, argv);
    if (!open_input_files(argv + first_file, argc - first_file)) exit(1);
    if (test_mode || html_flag) screen_columns = screen_rows = 0;
    if (test_mode) color_flag = 0;
    if (html_flag) printf("<pre>\n");
    if (!test_mode) print_banner();
    if (!init_mem()) {
        fprintf(stderr, "%s: Not enough memory.\n", prog_name);
        if (multiplier_text)
            fprintf(stderr, "The work areas of -m %s do not fit; try a smaller multiplier.\n",
                    multiplier_text);
        exit(1);
    }
    if (!test_mode) printf("%d equation spaces available.\n", N_EQUATIONS);
    printf("\n");
    default_color();
    install_handlers();
    fraction_self_test();
    for (;;) prompt_once();
}
