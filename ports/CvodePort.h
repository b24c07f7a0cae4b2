// The port the solver provides as "ODESolver".
#pragma once

#include "neo/Port.h"
#include "ports/PropObj.h"

class NEO_API CvodePort : public virtual neo::cca::Port {
 public:
  virtual ~CvodePort();
  // Initial values; absolute tolerances or null; user data for f; for the Jacobian or
  // preconditioner.
  virtual int setup(double* y0, double* abstol, void* f_data, void* jac_data) = 0;
  virtual int solve(double tout) = 0;
  // Integrates the window [t_start, t_end] given in the caller's time.
  virtual int solve(double t_start, double t_end) = 0;
  virtual void free() = 0;
  virtual PropObj* get_PropObj() = 0;
  virtual void get_result(double*& values, int& length) = 0;
  virtual double get_result_by_index(int i) = 0;
  virtual double get_max() = 0;
  virtual double get_t() = 0;
  virtual int D_k(double t, int k) = 0;
  virtual void get_dky(double*& values, int& length) = 0;
  virtual double get_dky_by_index(int i) = 0;
};
