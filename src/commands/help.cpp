// The help command: the built-in quick reference.  Command descriptions and
// usage lines come from the command table, so help can never disagree with
// what the prompt loop accepts.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "commands/commands.h"
#include "core/list.h"

// Prints help text to gfp, the stream that other commands' results also go to. The word after
// "help" picks the output: without one the general page appears, and otherwise it is tried as the
// start of a command name first, then as one of the fixed topics. A word that fits nothing gets
// the general page too. The fixed pages are arrays of lines, while names, descriptions and usage
// are read from command_table at each call. Only the full listing stops between screens, and the
// user can end it there.
static void put_lines(const char *const *lines, size_t count) {
    // Each entry gets its newline here, so one that itself ends in \n leaves a blank line after
    // it. Going through %s also keeps the % in "% modulus" literal.
    for (size_t k = 0; k < count; k++) fprintf(gfp, "%s\n", lines[k]);
}

static const char *const general_text[] = {
    "This \"help\" command is provided as a quick reference.",
    "Type \"help all\" for a summary of all commands.",
    "Type \"help usage\" for syntax of all commands.",
    "Type \"help equations\" for help with entering equations.",
    "Type \"help geometry\" for some commonly used geometric formulas.",
    "\"help\" followed by a command name will give info on a command.\n",
    "Available commands:",
};

// The first \n ends the last row of command names, which general_help leaves open; the second
// makes a blank line.
static const char *const general_tail[] = {
    "\n\nTo select an equation in memory, enter \"#\" followed by the equation number.",
    "For example, to select equation number 2, enter \"#2\" at the prompt.",
    "\nTo solve an equation, simply type the variable name at the prompt.",
};

static const char *const equations_text[] = {
    "To enter an equation, simply type it in at the prompt.",
    "Operators have precedence decreasing as indicated:\n",
    "    ! factorial (gamma function)",
    "    ^ power (right to left: 2^3^2 is 2^9)",
    "    - negate (-x^2 is -(x^2))",
    "    * multiply        / divide          % modulus",
    "    + add             - subtract\n",
    "Other operators of the same precedence level are evaluated left to right.\n",
    "Variables consist of any combination of letters, digits,",
    "and underscores (_).  Predefined constants and variables:\n",
    "    e# - The universal constant e (2.718281828...).",
    "    p# or pi - The universal constant pi (3.1415926...).",
    "    i# - Imaginary Number (square root of -1).",
    "    sign, sign1, sign2, sign3, ... - may be +1 or -1.",
    "    integer - may be any integer.\n",
    "Absolute value notation \"|x|\" and \"+/-\" are understood.",
    "sqrt(x), exp(x) and abs(x) mean x^0.5, e#^x and |x|; there are no other functions.",
};

static const char *const geometry_text[] = {
    "Commonly Used Geometric Formulas",
    "--------------------------------\n",
    "Triangle of base \"b\" and height \"h\":",
    "    Area = b*h/2\n",
    "Rectangle of length \"l\" and width \"w\":",
    "    Area = l*w               Perimeter = 2*l + 2*w\n",
    "Trapezoid of height \"h\" and parallel sides \"a\" and \"b\":",
    "    Area = h*(a+b)/2\n",
    "Circle of radius \"r\":",
    "    Area = pi*r^2            Perimeter = 2*pi*r\n",
    "Rectangular solid of length \"l\", width \"w\", and height \"h\":",
    "    Volume = l*w*h           Surface area = 2*l*w + 2*l*h + 2*w*h\n",
    "Sphere of radius \"r\":",
    "    Volume = 4/3*pi*r^3      Surface area = 4*pi*r^2\n",
    "Right circular cylinder of radius \"r\" and height \"h\":",
    "    Volume = pi*r^2*h        Surface area = 2*pi*r*(h+r)",
};

// Shown after the usage of the command whose handler is set_cmd; the \n closing the last entry
// separates it from the next match.
static const char *const set_options_text[] = {
    "Options (\"set\" alone shows how they are set):",
    "    debug_level N     trace level of intermediate results; 0 shows none",
    "    columns N         width of the fraction display; 0 means no limit",
    "    case_sensitive    X and x are different variables; input is not lowered",
    "    display2d         results are grouped and shown in fraction form",
    "    preserve_roots    roots of constants such as 2^0.5 are kept exact",
    "    true_modulus      the remainder of % is never negative",
    "    color             each parenthesis depth in its own colour",
    "    finance           numbers are shown with two decimals",
    "\"set OPTION\" turns an option on, \"set no OPTION\" (or off, false) turns it off.\n",
};

// A macro because sizeof needs the array itself: as a function parameter it would be a pointer and
// the count would be wrong. Pass arrays only.
#define PUT_LINES(a) put_lines(a, sizeof(a) / sizeof((a)[0]))

static void general_help() {
    PUT_LINES(general_text);
    for (int k = 0; k < N_COMMANDS; k++) {
        // Starts a row before every fifth name: five fields of 15 make rows of 75 columns.
        if (k % 5 == 0) fprintf(gfp, "\n");
        fprintf(gfp, "%-15s", command_table[k].name);
    }
    PUT_LINES(general_tail);
}

// Prints three lines, the blank one included; the full listing adds 3 to its count for each call,
// so the two must change together.
static void describe(const command_entry &c) {
    fprintf(gfp, "%s - %s\n", c.name, c.description);
    fprintf(gfp, "Usage: %s %s\n\n", c.name, c.usage);
}

// True when the len characters of word begin name (any case).
static bool begins(const char *name, const char *word, size_t len) {
    return strlen(name) >= len && strncasecmp(name, word, len) == 0;
}

// Before each command of the full listing and once after the last: pause when
// the screen is full.  False when the user asked to stop.
static bool page_break(int *count) {
    // Output that does not go to stdout is never paused, nor is any when screen_rows is 0. With 24
    // rows the limit is 21: count runs 1, 4, ... 19, 22, so the pause comes after seven commands.
    if (gfp != stdout || screen_rows == 0 || *count < screen_rows - 3) return true;
    *count = 1;
    // Empty text makes pause_cmd show its default message; its parameter is a non-const char *, so
    // a literal will not do.
    char empty[1] = "";
    if (!pause_cmd(empty)) return false;
    fprintf(gfp, "\n");
    return true;
}

int help_cmd(char *args) {
    const char *topic = args;
    while (*topic == ' ' || *topic == '\t') topic++;
    // Only the first word counts; anything after it is ignored.
    size_t len = strcspn(topic, " \t\n\r\f\v");
    // Must come before the matching below, since a length of 0 would match every name.
    if (len == 0) {
        general_help();
        return 1;
    }
    int matched = 0;
    // All commands that begin with the word are described, so "help e" shows both eliminate and
    // extrema. Any match ends the search, which means a command name hides a topic with the same
    // beginning.
    for (const command_entry &c : command_table) {
        if (begins(c.name, topic, len)) {
            describe(c);
            if (c.handler == set_cmd) PUT_LINES(set_options_text);
            matched++;
        }
    }
    if (matched) return 1;
    if (begins("usage", topic, len)) {
        for (const command_entry &c : command_table) fprintf(gfp, "%s %s\n", c.name, c.usage);
    } else if (begins("geometry", topic, len)) {
        PUT_LINES(geometry_text);
    } else if (begins("equations", topic, len)) {
        PUT_LINES(equations_text);
    } else if (len == 3 && strncasecmp(topic, "all", 3) == 0) {
        int count = 1;
        for (const command_entry &c : command_table) {
            if (!page_break(&count)) return 0;
            describe(c);
            count += 3;
        }
        if (!page_break(&count)) return 0;
        fprintf(gfp, "End of command list.\n");
    } else {
        general_help();
    }
    return 1;
}
