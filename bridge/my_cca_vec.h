// The vector view the bridge hands to problem ports: it records where someone
// else's numbers are and how many there are, and never allocates or frees them.
#pragma once

#include "ports/cca_vec.h"

// Final and inline where it is cheap: the bridge builds two to five of these
// for every callback, so the calls it makes on them are resolved at compile time.
class my_cca_vec final : public virtual cca_vec {
 public:
  my_cca_vec() : size(0), data(nullptr) {}
  explicit my_cca_vec(int n) : size(n), data(nullptr) {}
  ~my_cca_vec() override { data = nullptr; }
  my_cca_vec(const my_cca_vec&) = delete;
  my_cca_vec& operator=(const my_cca_vec&) = delete;

  double* get_data() override { return data; }
  int get_size() override { return size; }
  void set_size(int n) override { size = n; }
  int put_data(double* p, int n) override {
    if (n != size) return refuse_size();
    data = p;
    return 0;
  }
  int copy_data(cca_vec* source) override;

 private:
  // Writes the size-mismatch line; -1.
  static int refuse_size();

  int size;
  double* data;  // not owned
};
