// The square-matrix view of a dense Jacobian: N column pointers, entry (i, j)
// at data[j][i]. Owns neither the pointer array nor the columns.
#pragma once

#include "ports/cca_mat.h"

class my_cca_mat : public virtual cca_mat {
 public:
  my_cca_mat();
  explicit my_cca_mat(int n);
  ~my_cca_mat() override;
  my_cca_mat(const my_cca_mat&) = delete;
  my_cca_mat& operator=(const my_cca_mat&) = delete;

  double** get_data() override;
  int get_size() override;
  void set_size(int n) override;
  int put_data(double** p, int n) override;

 private:
  int size;
  double** data;  // not owned
};
