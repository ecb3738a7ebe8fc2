// A variable set for one scope and given back when the scope ends.
//
// The per-command flags (partial_flag, symb_flag, sign_flag, in_calc_cmd,
// high_prec) and the trace level change how the routines below a command
// behave.  A command or a pass that wants another value for a while takes a
// flag_guard: the variable holds the value while the guard lives and gets
// back what it held before on every way out, an abort (abort_error, which
// unwinds as a C++ exception) or an early return included, so that a routine
// that turns an abort into a quiet failure cannot leave the flag changed for
// the rest of the line or for the lines after it.
//
//     flag_guard<int> full(partial_flag, 0);  // multiply everything out
//     uf_simp(p, np);
//     // partial_flag holds its former value again here
#pragma once

template <typename T>
class [[nodiscard]] flag_guard {
  public:
    flag_guard(T &flag, T value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~flag_guard() { flag_ = saved_; }
    flag_guard(const flag_guard &) = delete;
    flag_guard &operator=(const flag_guard &) = delete;

  private:
    T &flag_;
    T saved_;
};
