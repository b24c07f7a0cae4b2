// A vector view: shows numbers that belong to someone else, owns nothing.
#pragma once

#include "neo/visibility.h"

class NEO_API cca_vec {
 public:
  virtual ~cca_vec();
  virtual double* get_data() = 0;
  virtual int get_size() = 0;
  virtual void set_size(int n) = 0;
  // Attaches p when n equals the recorded size (0); otherwise -1.
  virtual int put_data(double* p, int n) = 0;
  // Copies the source's elements into the storage this view shows (0), -1 on a size mismatch.
  virtual int copy_data(cca_vec* source) = 0;
};
