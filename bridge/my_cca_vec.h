// The vector view the bridge hands to problem ports: it records where someone
// else's numbers are and how many there are, and never allocates or frees them.
#pragma once

#include "ports/cca_vec.h"

class my_cca_vec : public virtual cca_vec {
 public:
  my_cca_vec();
  explicit my_cca_vec(int n);
  ~my_cca_vec() override;
  my_cca_vec(const my_cca_vec&) = delete;
  my_cca_vec& operator=(const my_cca_vec&) = delete;

  double* get_data() override;
  int get_size() override;
  void set_size(int n) override;
  int put_data(double* p, int n) override;
  int copy_data(cca_vec* source) override;

 private:
  int size;
  double* data;  // not owned
};
