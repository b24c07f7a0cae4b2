// Test problems, each written once on plain arrays and adapted both to the
// classic callback signatures and to SUNDIALS' own.
#pragma once

#include <vector>

#include <sundials/sundials_matrix.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "integrator/cvode_classic.h"

namespace integrator_test {

using RhsCore = void (*)(double t, const double* y, double* ydot, long n, void* data);
using DenseJacCore = void (*)(double t, const double* y, double** cols, long n, void* data);
using BandJacCore = void (*)(double t, const double* y, SUNMatrix J, long n, void* data);

template <RhsCore F>
void classic_rhs(int N, double t, N_Vector y, N_Vector ydot, void* data) {
  F(t, cvode_classic::N_VData(y), cvode_classic::N_VData(ydot), N, data);
}
template <RhsCore F>
int reference_rhs(sunrealtype t, N_Vector y, N_Vector ydot, void* data) {
  F(t, NV_DATA_S(y), NV_DATA_S(ydot), NV_LENGTH_S(y), data);
  return 0;
}

template <DenseJacCore J>
void classic_dense_jac(int N, cvode_classic::DenseMat M, cvode_classic::RhsFn, void*, double t,
                       N_Vector y, N_Vector, N_Vector, double, double, void* jac_data, long*,
                       N_Vector, N_Vector, N_Vector) {
  J(t, cvode_classic::N_VData(y), M->data, N, jac_data);
}
template <DenseJacCore J>
int reference_dense_jac(sunrealtype t, N_Vector y, N_Vector, SUNMatrix M, void* data, N_Vector,
                        N_Vector, N_Vector) {
  J(t, NV_DATA_S(y), SUNDenseMatrix_Cols(M), NV_LENGTH_S(y), data);
  return 0;
}

template <BandJacCore J>
void classic_band_jac(int N, int, int, cvode_classic::BandMat M, cvode_classic::RhsFn, void*,
                      double t, N_Vector y, N_Vector, N_Vector, double, double, void* jac_data,
                      long*, N_Vector, N_Vector, N_Vector) {
  J(t, cvode_classic::N_VData(y), M, N, jac_data);
}
template <BandJacCore J>
int reference_band_jac(sunrealtype t, N_Vector y, N_Vector, SUNMatrix M, void* data, N_Vector,
                       N_Vector, N_Vector) {
  J(t, NV_DATA_S(y), M, NV_LENGTH_S(y), data);
  return 0;
}

// Robertson's chemical kinetics: three species, stiff.
void robertson_rhs(double t, const double* y, double* ydot, long n, void* data);
void robertson_jac(double t, const double* y, double** cols, long n, void* data);

// u_t = u_xx + 0.5 u_x + u_yy on [0,2]x[0,1], zero on the boundary, on a
// kAdvectionMx by kAdvectionMy interior grid numbered along y first, so that
// the Jacobian has half-bandwidths kAdvectionMy.
inline constexpr int kAdvectionMx = 10;
inline constexpr int kAdvectionMy = 5;
void advection_diffusion_rhs(double t, const double* u, double* udot, long n, void* data);
void advection_diffusion_jac(double t, const double* u, SUNMatrix J, long n, void* data);
std::vector<double> advection_diffusion_initial();

// Heat equation with a cubic reaction, u_t = Δu - u^3, on a kHeatM by kHeatM
// interior grid of the unit square, zero on the boundary.
inline constexpr int kHeatM = 10;
void heat_rhs(double t, const double* u, double* udot, long n, void* data);
std::vector<double> heat_initial();
// The preconditioner of the heat problem: P = I - gamma diag(J). Its state is
// per run; psolve applies P^-1 on the left, on the right, or its square root
// on each side when both are used.
struct HeatPreconditioner {
  double jdiag[kHeatM * kHeatM] = {};
  double p[kHeatM * kHeatM] = {};
  int pretype = 0;
  int setup_calls = 0;
  int solve_calls = 0;
  double ewt_sum = 0.0;  // sum of ewt[0] over solves, when the run sees ewt
  int setup(const double* u, int jok, int* jcur, double gamma);
  int solve(const double* r, double* z, int lr);
};

// y_i' = -(i+1) y_i: a diagonal, mildly stiff system.
inline constexpr int kDecayN = 10;
void decay_rhs(double t, const double* y, double* ydot, long n, void* data);

// Van der Pol's oscillator with mu = 1: not stiff.
void van_der_pol_rhs(double t, const double* y, double* ydot, long n, void* data);

}  // namespace integrator_test
