// A fresh session for one test: while it lives, the process-wide variables
// hold the start-up values and work areas of their own (init_mem), whatever
// earlier tests did; afterwards they get back what they held (the session
// that was active before, if any), and what the test allocated (spaces,
// names, work areas) is freed.  Every unit test and property check runs in
// one (fresh_session_per_test.cpp); a test that needs work areas of another
// size makes its own inside it.
#pragma once

#include <memory>

#include "frontend/session_state.h"

class fresh_session {
  public:
    // Work areas of the default size, grown as a line needs, as without -m.
    fresh_session() : state_(std::make_unique<session_state>(start_up_state())), outer_(active_state()) {
        activate(state_.get());
        ready_ = init_mem() != 0;
    }
    // Work areas fixed at multiplier times the default size, as -m gives.
    explicit fresh_session(double multiplier)
        : state_(std::make_unique<session_state>(start_up_state())), outer_(active_state()) {
        activate(state_.get());
        n_tokens = (int)(multiplier * DEFAULT_N_TOKENS);
        token_area_limit = 0;
        ready_ = init_mem() != 0;
    }
    ~fresh_session() {
        if (outer_)
            activate(outer_);
        else
            deactivate();
        release_state(state_.get());
    }
    fresh_session(const fresh_session &) = delete;
    fresh_session &operator=(const fresh_session &) = delete;
    // False when the work areas did not fit in memory.
    bool ready() const { return ready_; }

  private:
    std::unique_ptr<session_state> state_;
    session_state *outer_;
    bool ready_ = false;
};
