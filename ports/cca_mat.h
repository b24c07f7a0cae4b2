// A square-matrix view over column pointers: entry (i, j) is get_data()[j][i].
#pragma once

#include "neo/visibility.h"

class NEO_API cca_mat {
 public:
  virtual ~cca_mat();
  virtual double** get_data() = 0;
  virtual int get_size() = 0;
  virtual void set_size(int n) = 0;
  // Attaches p when n equals the recorded order (0); otherwise -1.
  virtual int put_data(double** p, int n) = 0;
};
