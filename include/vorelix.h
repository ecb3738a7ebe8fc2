// Vorelix as a library: a session of the program inside another program.
//
//   vx::session s;
//   s.set_space(1, "a*x + b = c");
//   std::string out = s.run("x");        // solves space 1 for x, as shown
//   std::string text = s.space(1);       // "x = (c - b)/a"
//
// A session holds its own equation spaces, variable names, options and work
// areas; several live side by side in one process.  Each call runs as one
// line at the prompt of `vorelix -t` (no colours, no screen size), and what
// the line prints comes back as text instead of going to standard output.
// No call ends the process: "quit" ends the session only.  Calls on one
// session, and calls on different sessions, must not run at the same time
// (the sessions take turns on state the library shares).
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vx {

struct options {
    // Fixes the size of every expression and work area at this multiple of
    // the default, as -m does.  Unset, they start at the default and grow as
    // a result needs, up to about 1 GiB in all, as without -m.
    std::optional<double> memory_multiplier;
    // The output shows the prompt and each entered line before what the line
    // prints, as a log of the terminal does.
    bool show_prompts = false;
};

// What one call did.
struct result {
    std::string output;        // everything the line printed
    bool ok = false;           // false when a line failed or was aborted
    bool ended = false;        // the session ended ("quit", "exit")
    int exit_status = 0;       // the status it ended with
};

// A failure: the message Vorelix printed, or what was wrong with the call.
class error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class session {
  public:
    // Throws vx::error when the memory multiplier is out of range or the work
    // areas do not fit in memory.
    explicit session(const options &opts = {});
    ~session();
    session(const session &) = delete;
    session &operator=(const session &) = delete;

    // Runs text as typed at the prompt: its first line is the entry, the
    // lines after it answer the prompts of a command (shown in the output
    // with the answer, as in a log); a line left over is entered next.  A
    // command whose prompt finds no line left fails (ok false).  Never throws
    // for what a user could type; after the session has ended it returns
    // ended with nothing run.
    result enter(const std::string &text);

    // As enter, but returns the output and throws vx::error (its message the
    // output) when a line failed.
    std::string run(const std::string &text);

    // Runs the command name with the argument text; vx::error when name is
    // not a command.
    result command(const std::string &name, const std::string &args = "");

    // Equation space n (1-based) in the one-line form, "lhs = rhs" or the
    // lone expression, "" when it is empty; vx::error when n is out of range.
    std::string space(int n);
    // Stores text (an equation or an expression) into space n, which becomes
    // the current one; vx::error with Vorelix's message when it does not parse.
    void set_space(int n, const std::string &text);
    // The current space (1-based).
    int current_space();

    bool ended() const;

    struct impl;  // the library's own; opaque to its users

  private:
    std::unique_ptr<impl> impl_;
};

}  // namespace vx
