// The bridge of adjoint sensitivities: the backward integration's right-hand
// side and quadrature integrand routed to the problem's AdjointPort as
// views. Their data is a CallbackData with the AdjointPort as its port.
#pragma once

#include "integrator/cvode_adjoint.h"
#include "integrator/cvode_classic.h"

int my_fB(int N, double t, N_Vector y, N_Vector yB, N_Vector yBdot, void* data);
int my_fQB(int N, int NqB, double t, N_Vector y, N_Vector yB, N_Vector qBdot, void* data);
