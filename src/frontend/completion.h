// Tab completion at the terminal: command names, the words a command takes,
// and the variable names of the session; file names only after "read" and
// "save".
#pragma once

#include <string>
#include <vector>

// Installs the completer in readline; called once, before the first edited line.
void init_completion();

// The completions of the word that starts at offset start of line and
// ends at end, in the order they are offered.
std::vector<std::string> completions_for(const char *line, int start, int end);

// Opens every input file named on the command line, in order; on the first
// that cannot be opened prints a message naming it and returns false.
bool open_input_files(char *const *names, int count);
