// The bridge of forward sensitivities: the integrator's sensitivity
// right-hand sides routed to the problem's SensitivityPort as views.
#pragma once

#include <memory>

#include "bridge/my_cca_vec.h"
#include "integrator/cvode_classic.h"
#include "integrator/cvode_sensitivities.h"
#include "ports/CallbackData.h"

// What my_fS receives: the record of f (with the SensitivityPort as its
// port) and the views of the sensitivities, made once per setup so that the
// callback allocates nothing.
struct SensitivityCallbackData {
  // Views and pointers for Ns sensitivities and their derivatives; false
  // when memory cannot be had.
  bool make_views(int Ns);
  CallbackData f_record{};
  int Ns = 0;
  const int* plist = nullptr;  // Ns indices into the problem's parameters
  std::unique_ptr<my_cca_vec[]> views;  // 2 Ns: yS, then ySdot
  std::unique_ptr<cca_vec*[]> shown;    // 2 Ns, the same views as cca_vec
};

// The sensitivity right-hand sides through SensitivityPort::sens_rhs, in
// the caller's time.
int my_fS(int N, int Ns, double t, N_Vector y, N_Vector ydot, N_Vector* yS, N_Vector* ySdot,
          void* fS_data, N_Vector tmp1, N_Vector tmp2);
