// A saved copy of one equation space, given back when the saver goes out of
// scope unless keep() was called: a command that rewrites a space and then
// refuses, or is aborted half way, leaves the space as it found it.
// restore() gives the copy back at once, kept or not, and keeps holding it;
// left() and right() read it.
#pragma once

#include <cstring>
#include <vector>

#include "core/expr.h"

class space_backup {
  public:
    explicit space_backup(int i)
        : i_(i), lhs_(lhs[i], lhs[i] + n_lhs[i]), rhs_(rhs[i], rhs[i] + n_rhs[i]) {}
    space_backup(const space_backup &) = delete;
    space_backup &operator=(const space_backup &) = delete;
    void keep() { kept_ = true; }
    void restore() const {
        copy_back(lhs[i_], lhs_);
        copy_back(rhs[i_], rhs_);
        n_lhs[i_] = (int)lhs_.size();
        n_rhs[i_] = (int)rhs_.size();
    }
    const std::vector<token> &left() const { return lhs_; }
    const std::vector<token> &right() const { return rhs_; }
    ~space_backup() {
        if (!kept_) restore();
    }

  private:
    static void copy_back(token *dst, const std::vector<token> &src) {
        if (!src.empty()) memcpy(dst, src.data(), sizeof(token) * src.size());
    }
    int i_;
    bool kept_ = false;
    std::vector<token> lhs_, rhs_;
};
