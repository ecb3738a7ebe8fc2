// The command table: one row per command word, in alphabetical order.
#include "display/flist.h"
#include "display/list.h"
#include "frontend/commands.h"

// Binds the words a user can type to the functions that carry them out, each taking its argument
// text as a char pointer and returning an int. A new command needs its row here and N_COMMANDS
// raised with it: a 33rd row against a size of 32 does not compile, but a size of 33 with 32 rows
// does, leaving a last entry whose name and handler are null.
const command_entry command_table[N_COMMANDS] = {
    {"calculate", calculate_cmd, "", ""},
    {"clear", clear_cmd, "", ""},
    {"code", code_cmd, "", ""},
    {"compare", compare_cmd, "", ""},
    {"copy", copy_cmd, "", ""},
    {"derivative", derivative_cmd, "", ""},
    {"divide", divide_cmd, "", ""},
    {"eliminate", eliminate_cmd, "", ""},
    {"extrema", extrema_cmd, "", ""},
    {"factor", factor_cmd, "", ""},
    {"flist", flist_cmd, "", ""},
    {"help", help_cmd, "", ""},
    {"imaginary", imaginary_cmd, "", ""},
    {"integrate", integrate_cmd, "", ""},
    {"laplace", laplace_cmd, "", ""},
    {"limit", limit_cmd, "", ""},
    {"list", list_cmd, "", ""},
    {"nintegrate", nintegrate_cmd, "", ""},
    {"optimize", optimize_cmd, "", ""},
    {"pause", pause_cmd, "", ""},
    {"product", product_cmd, "", ""},
    {"push", push_cmd, "", ""},
    {"quit", quit_cmd, "", ""},
    {"real", real_cmd, "", ""},
    {"replace", replace_cmd, "", ""},
    {"roots", roots_cmd, "", ""},
    {"set", set_cmd, "", ""},
    {"simplify", simplify_cmd, "", ""},
    {"sum", sum_cmd, "", ""},
    {"tally", tally_cmd, "", ""},
    {"taylor", taylor_cmd, "", ""},
    {"unfactor", unfactor_cmd, "", ""},
};
