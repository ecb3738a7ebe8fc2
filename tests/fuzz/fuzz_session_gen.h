// Random well-formed sessions for the fuzzing target.
#pragma once

#include <string>

// A session from the seed: a few equations and expressions, then commands
// of the command table with arguments, each followed by lines that answer
// the prompts it may show.  The same seed gives the same text.
std::string generate_session(unsigned seed);
