// Start-up, signals, the prompt loop and the way out.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <libgen.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "core/fraction.h"
#include "core/list.h"
#include "core/parse.h"
#include "frontend/completion.h"
#include "frontend/frontend.h"

const char *prog_name = "vorelix";

// The start and the end of the HTML page that -h writes: a whole document
// with a light background on which every listing colour is legible.
static const char html_head[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>Vorelix session</title>\n"
    "<style>body { background-color: #FFFFFF; color: #000000; }</style>\n"
    "</head>\n"
    "<body>\n"
    "<pre>\n";
static const char html_tail[] = "</pre>\n</body>\n</html>\n";

static const char farewell[] = "Thank you for using Vorelix!\n";

[[noreturn]] void end_session(int status) {
    if (reading_from_memory()) throw session_end{status};
    printf("\n");
    reset_attr();
    printf("%s", farewell);
    if (html_flag) printf("%s", html_tail);
    if (ferror(stdout)) check_output();
    exit(status);
}

void check_output() {
    // A session held in memory (the fuzzing target) does not own its output.
    if (!ferror(stdout) || reading_from_memory()) return;
    // The failed write's errno is long gone; one more byte tells the reason.
    clearerr(stdout);
    errno = 0;
    if (putchar('\n') == EOF && errno != 0)
        fprintf(stderr, "%s: write error on standard output: %s\n", prog_name, strerror(errno));
    else
        fprintf(stderr, "%s: write error on standard output\n", prog_name);
    exit(1);
}

void get_screen_size(int *columns, int *rows) {
    struct winsize ws {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return;
    if (ws.ws_col) *columns = ws.ws_col;
    if (ws.ws_row) *rows = ws.ws_row;
}

static void print_usage(FILE *out) {
    fprintf(out, "Usage: %s [ options ] [ input_files ]\n", prog_name);
    fprintf(out, "Options:\n");
    fprintf(out, "  -c               Toggle color mode.\n");
    fprintf(out, "  -h               Enable HTML mode.\n");
    fprintf(out, "  -m number        Specify a memory size multiplier.\n");
    fprintf(out, "  -t               Used when testing.\n");
    fprintf(out, "  --help           Show this text and exit.\n");
    fprintf(out, "  --version        Show the version and exit.\n");
    fprintf(out, "Input files are read as if typed, before standard input; \"-\" is standard input.\n");
}

[[noreturn]] static void usage() {
    print_usage(stderr);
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
    token_area_limit = 0;  // the size the user asked for, never grown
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
    static const struct option long_options[] = {
        {"help", no_argument, nullptr, 'H'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    bool toggle_colour = false;
    opterr = 0;  // the messages below name the option
    while ((c = getopt_long(argc, argv, ":tchm:", long_options, nullptr)) != -1) {
        switch (c) {
        case 'c': toggle_colour = !toggle_colour; break;
        case 'h': html_flag = 1; break;
        case 'm': set_memory_multiplier(optarg); break;
        case 't': test_mode = 1; break;
        case 'H':
            print_usage(stdout);
            if (ferror(stdout)) check_output();
            exit(0);
        case 'V':
            printf("Vorelix Version %s\n", VX_VERSION);
            if (ferror(stdout)) check_output();
            exit(0);
        case ':':
            fprintf(stderr, "%s: option -%c needs a value\n", prog_name, optopt);
            usage();
        default:
            if (optopt)
                fprintf(stderr, "%s: unknown option -%c\n", prog_name, optopt);
            else
                fprintf(stderr, "%s: unknown option %s\n", prog_name, argv[optind - 1]);
            usage();
        }
    }
    // HTML pages show their colour tags wherever they are written.
    bool colour = html_flag || terminal_shows_colour();
    color_flag = colour != toggle_colour;
    return optind;
}

// ---------------------------------------------------------------- signals
//
// The interrupt and resize handlers only set flags, which ordinary code
// reads: the interrupt through poll_interrupt() (in the loops that may run
// long and in every wait for input), the resize through apply_resize().

static volatile sig_atomic_t resize_pending;

static void fphandler(int) {
    printf("Floating point exception.\n");
    abort_command(ABORT_FPE);
}

static void inthandler(int) { interrupt_pending = 1; }

static void resizehandler(int) { resize_pending = 1; }

bool apply_resize() {
    if (!resize_pending) return false;
    resize_pending = 0;
    int columns = 0, rows = 0;
    get_screen_size(&columns, &rows);
    if (columns && screen_columns) screen_columns = columns;
    if (rows && screen_rows) screen_rows = rows;
    return true;
}

// The terminal's modes at start-up, given back when a signal ends the program
// while the line editor has changed them.
static struct termios start_modes;
static bool have_start_modes;

static void write_all(const char *text) {
    size_t len = strlen(text);
    while (len > 0) {
        ssize_t n = write(STDOUT_FILENO, text, len);
        if (n <= 0) return;
        text += n;
        len -= (size_t)n;
    }
}

// SIGTERM and SIGHUP end the program at once, wherever it is, with the
// farewell and status 128 + the signal's number.  Only async-signal-safe
// calls: write, tcsetattr, _exit.
static void terminate_handler(int sig) {
    if (have_start_modes) tcsetattr(STDIN_FILENO, TCSANOW, &start_modes);
    if (line_editor_active && have_start_modes) write_all("\033[?2004l");  // bracketed paste off
    write_all("\n");
    if (html_flag)
        write_all("</font>");
    else if (color_flag)
        write_all("\033[0m");
    write_all(farewell);
    if (html_flag) write_all(html_tail);
    _exit(128 + sig);
}

static void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

// The floating-point handler leaves by throwing, so it must stay installed
// and unblocked (SA_NODEFER) for the next exception.  The flag handlers
// restart interrupted calls: every wait for input polls, and poll always
// returns on a signal.  A write to a closed pipe fails with EPIPE and is
// reported by check_output() instead of ending the program silently.
static void install_handlers() {
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &start_modes) == 0) have_start_modes = true;
    install(SIGFPE, fphandler, SA_NODEFER);
    install(SIGINT, inthandler, SA_RESTART);
    install(SIGWINCH, resizehandler, SA_RESTART);
    install(SIGTERM, terminate_handler, 0);
    install(SIGHUP, terminate_handler, 0);
    signal(SIGPIPE, SIG_IGN);
}

static void fraction_self_test() {
    double num, den;
    if (!f_to_fraction(0.5, &num, &den) || !f_to_fraction(1.0 / 3.0, &num, &den))
        fprintf(stderr, "Cannot convert floating point values to fractions.\n");
}

static void print_banner() {
    printf("Vorelix Version %s\n", VX_VERSION);
    printf("Symbolic algebra at the terminal: solve, simplify, expand, differentiate.\n");
    printf("Type \"help\" for help; \"quit\" or Ctrl-D leaves, Ctrl-C stops a command.\n");
}

void prompt_once() {
    char *buf = (char *)tlhs;
    snprintf(prompt_str, sizeof prompt_str, "%d%s", cur_equation + 1,
             html_flag ? "-&gt; " : "-> ");
    reading_main_prompt = true;
    try {
        getstring(buf, input_buffer_size());
        reading_main_prompt = false;
    } catch (const abort_error &e) {
        reading_main_prompt = false;
        // Ctrl-C at the prompt throws the line away and prompts again.
        if (e.code == ABORT_INTERRUPT) {
            take_interrupt_ended_line();
            clean_up();
            abandon_pending_input();
        } else {
            report_abort(e.code);
        }
        return;
    }
    run_line(buf);
    check_output();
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
    install_handlers();
    if (html_flag) printf("%s", html_head);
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
    fraction_self_test();
    for (;;) prompt_once();
}
