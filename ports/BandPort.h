// Problem port of the band linear solver: the right-hand side and a band Jacobian.
#pragma once

#include <sundials/sundials_matrix.h>

#include "neo/Port.h"
#include "ports/cca_vec.h"

class NEO_API BandPort : public virtual neo::cca::Port {
 public:
  virtual ~BandPort();
  virtual void f_band(int N, double t, cca_vec* y, cca_vec* ydot, void* f_data) = 0;
  // Fills the band of df/dy in the integrator's band matrix J (zero on entry), through
  // SM_ELEMENT_B of <sunmatrix/sunmatrix_band.h>.
  virtual void Band_Jac(int N, int mupper, int mlower, SUNMatrix J, void* f_data, double t,
                        cca_vec* y, cca_vec* ewt, void* jac_data) = 0;
};
