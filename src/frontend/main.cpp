/*
 * Hands the command line to vorelix_main.
 */
#include "frontend/frontend.h"

// Reaching main's end yields status 0.
int main(int argc, char **argv) { vorelix_main(argc, argv); }
