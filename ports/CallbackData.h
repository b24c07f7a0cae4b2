// The record the integrator hands back to every bridge callback.
#pragma once

struct CallbackData {
  void* user_data;    // the driver's pointer, passed on unchanged
  void* port;         // the problem port, already narrowed to its interface
  int N;              // number of equations
  int linear_solver;  // the "LinearSolver" code: 0 DENSE, 1 BAND, 2 DIAG, 3 SPGMR, ...
};
