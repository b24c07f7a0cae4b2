// Problem port of the preconditioned Krylov solver: the right-hand side, a
// preconditioner setup and a preconditioner solve. Results: 0 success,
// positive recoverable, negative unrecoverable.
#pragma once

#include "neo/Port.h"
#include "ports/cca_vec.h"

class NEO_API SpgmrPort : public virtual neo::cca::Port {
 public:
  virtual ~SpgmrPort();
  virtual void f_spgmr(int N, double t, cca_vec* y, cca_vec* ydot, void* f_data) = 0;
  virtual int Precond(int N, double t, cca_vec* y, cca_vec* fy, int jok, int* jcurPtr, double gamma,
                      cca_vec* ewt, double h, double uround, long* nfePtr, void* P_data) = 0;
  // Solves P z = r; lr is 1 for the left preconditioner, 2 for the right one.
  virtual int Psolve(int N, double t, cca_vec* y, cca_vec* fy, double gamma, cca_vec* ewt,
                     double delta, long* nfePtr, cca_vec* r, int lr, void* P_data, cca_vec* z) = 0;
};
