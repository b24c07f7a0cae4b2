// CVODE's classic interface (CVodeMalloc with the iopt/ropt option arrays,
// CVDense, CVBand, CVDiag, CVSpgmr, CVode, CVodeDky) with its classic codes,
// results and option-array positions, carried out with the installed SUNDIALS.
// The classic names CVode, CVodeFree and CVDiag exist in SUNDIALS with other
// signatures, hence the namespace.
#pragma once

#include <cstdio>

#include <nvector/nvector_serial.h>
#include <sundials/sundials_matrix.h>
#include <sundials/sundials_nvector.h>

#include "integrator/classic_codes.h"

namespace cvode_classic {

// Dense matrix as the classic callbacks see it: N column pointers into one
// block, entry (i, j) at data[j][i].
struct DenseMatRec {
  long size;
  double** data;
};
typedef DenseMatRec* DenseMat;
// Band matrix: SUNDIALS' own, filled through SM_ELEMENT_B.
typedef SUNMatrix BandMat;
// Sparse matrix: SUNDIALS' own in compressed-sparse-row form, its pattern in
// place; entry k of the pattern is SM_DATA_S(J)[k].
typedef SUNMatrix SparseMat;

// Classic callback types.
typedef void (*RhsFn)(int N, double t, N_Vector y, N_Vector ydot, void* f_data);
typedef void (*CVDenseJacFn)(int N, DenseMat J, RhsFn f, void* f_data, double t, N_Vector y,
                             N_Vector fy, N_Vector ewt, double h, double uround, void* jac_data,
                             long* nfePtr, N_Vector vtemp1, N_Vector vtemp2, N_Vector vtemp3);
typedef void (*CVBandJacFn)(int N, int mupper, int mlower, BandMat J, RhsFn f, void* f_data,
                            double t, N_Vector y, N_Vector fy, N_Vector ewt, double h,
                            double uround, void* jac_data, long* nfePtr, N_Vector vtemp1,
                            N_Vector vtemp2, N_Vector vtemp3);
typedef int (*CVSpgmrPrecondFn)(int N, double t, N_Vector y, N_Vector fy, int jok, int* jcurPtr,
                                double gamma, N_Vector ewt, double h, double uround, long* nfePtr,
                                void* P_data, N_Vector vtemp1, N_Vector vtemp2, N_Vector vtemp3);
typedef int (*CVSpgmrPSolveFn)(int N, double t, N_Vector y, N_Vector fy, N_Vector vtemp,
                               double gamma, N_Vector ewt, double delta, long* nfePtr, N_Vector r,
                               int lr, void* P_data, N_Vector z);
typedef void (*CVSparseJacFn)(int N, SparseMat J, double t, N_Vector y, N_Vector fy, N_Vector ewt,
                              double h, void* jac_data);
// Jacobian-times-vector product of the Krylov solvers: Jv = J(t, y) v, with
// fy = f(t, y) and a scratch vector; 0 on success, positive for a recoverable
// failure, negative for an unrecoverable one.
typedef int (*CVSpilsJacTimesVecFn)(int N, N_Vector v, N_Vector Jv, double t, N_Vector y,
                                    N_Vector fy, void* jac_data, N_Vector tmp);
// Root functions: writes g_i(t, y), i = 0..nrtfn-1, into gout; 0 on success,
// anything else stops the integration.
typedef int (*CVRootFn)(int N, int nrtfn, double t, N_Vector y, double* gout, void* g_data);

// Methods, tasks, option-array positions and results: integrator/classic_codes.h.

// Serial vectors of length n (n >= 1), every element 0; null when n < 1 or memory
// cannot be had. Never throws. With a machine environment from
// M_EnvInit_Parallel (parallel_environment.h), SUNDIALS' parallel vector of
// which this rank holds n elements; n must be the environment's local length.
N_Vector N_VNew(long n, void* machEnv);
void N_VFree(N_Vector x);       // accepts null
double N_VMaxNorm(N_Vector x);  // 0 for a null vector
// For a vector made by N_VNew whose values are no longer needed: every element
// becomes 0, and the whole memory pages among the elements go back to the
// system until the vector is written again. Accepts null.
void N_VDiscard(N_Vector x);
// The storage and length of a vector made by N_VNew (of a parallel vector, this
// rank's slice); inline because the bridge asks for them on every callback.
// Only parallel vectors have a local length apart from their length.
inline double* N_VData(N_Vector x) {
  return x->ops->nvgetlocallength ? N_VGetArrayPointer(x) : NV_DATA_S(x);
}
inline long N_VLength(N_Vector x) {
  return static_cast<long>(x->ops->nvgetlocallength ? x->ops->nvgetlocallength(x) : NV_LENGTH_S(x));
}

// Creates the integrator and evaluates f once at (t0, y0); that evaluation
// counts in NFE. N is the length of y0 on this rank; with a machine
// environment (N_VNew) the integrator's own vectors are parallel ones too. Null when refused, after
// one line on errfp (standard output when errfp is null): N < 1, a null f or y0, a y0 whose length
// is not N, an illegal lmm, iter or itol, a null or negative tolerance (or an abstol vector whose
// length is not N), an optIn other than 0 or 1, and with optIn 1 null option arrays or a positive
// HMIN above a positive HMAX. Whatever was made before a refusal is freed. With optIn 1 the
// optional inputs keep their classic meanings: MAXORD outside 1..method maximum keeps the maximum,
// MXSTEP <= 0 means 500, MXHNIL <= 0 means 10, H0 0 lets the integrator
// estimate, HMAX and HMIN take effect only when positive. The addresses
// reltol, abstol, f_data, errfp, iopt and ropt are kept until CVodeFree; the
// statistics are written into iopt and ropt (when both are given) on success
// and after every CVode call. An exception thrown by f during the evaluation
// at creation leaves CVodeMalloc after everything made was freed.
void* CVodeMalloc(int N, RhsFn f, double t0, N_Vector y0, int lmm, int iter, int itol,
                  double* reltol, void* abstol, void* f_data, FILE* errfp, int optIn, long iopt[],
                  double ropt[], void* machEnv);

// Linear solvers: LIN_SUCCESS; LMEM_FAIL for a null cvode_mem (a line on
// standard output) or a failed memory request; LIN_ILL_INPUT for half-bandwidths
// outside 0..N-1, an illegal pretype or gstype, a negative delta (a line on the
// error file). A null Jacobian selects difference quotients; maxl <= 0 means 5
// and delta 0 means 0.05. Under FUNCTIONAL iteration the call is recorded and
// nothing is attached, as the classic integrator used no linear solver there;
// the linear-solver block of iopt is then never written.
int CVDense(void* cvode_mem, CVDenseJacFn djac, void* jac_data);
// The factorisation and solve of the dense and band solvers that CVDense and
// CVBand attach after this call. BUILTIN_KERNELS (the default) are the layer's
// own, which give SUNDIALS' results to the last bit; LAPACK_KERNELS are
// LAPACK's (OpenBLAS, loaded on first use, on one thread unless
// OPENBLAS_NUM_THREADS says otherwise), faster on large dense and wide band
// systems, with results that differ in the last bits; with them a band matrix
// stores mupper + mlower rows above its diagonal, which LRW counts. LIN_SUCCESS;
// LMEM_FAIL for a null cvode_mem (a line on standard output), or when LAPACK
// cannot be loaded, a resource that cannot be had like memory (a line on the
// error file); LIN_ILL_INPUT for another value (a line on the error file).
enum { BUILTIN_KERNELS = 0, LAPACK_KERNELS = 1 };
int CVSetDirectKernels(void* cvode_mem, int kernels);
int CVBand(void* cvode_mem, int mupper, int mlower, CVBandJacFn bjac, void* jac_data);
int CVDiag(void* cvode_mem);
int CVSpgmr(void* cvode_mem, int pretype, int gstype, int maxl, double delta,
            CVSpgmrPrecondFn precond, CVSpgmrPSolveFn psolve, void* P_data);
// The other Krylov solvers, with the preconditioner callbacks of CVSpgmr and
// its rules for pretype, maxl and delta. SPFGMR preconditions on the right
// whatever side pretype names, and restarts up to maxrs times (negative:
// LIN_ILL_INPUT); PCG wants a symmetric problem and preconditioner, and
// treats any pretype but NONE as both sides at once.
int CVSpbcg(void* cvode_mem, int pretype, int maxl, double delta, CVSpgmrPrecondFn precond,
            CVSpgmrPSolveFn psolve, void* P_data);
int CVSptfqmr(void* cvode_mem, int pretype, int maxl, double delta, CVSpgmrPrecondFn precond,
              CVSpgmrPSolveFn psolve, void* P_data);
int CVSpfgmr(void* cvode_mem, int pretype, int gstype, int maxl, int maxrs, double delta,
             CVSpgmrPrecondFn precond, CVSpgmrPSolveFn psolve, void* P_data);
int CVPcg(void* cvode_mem, int pretype, int maxl, double delta, CVSpgmrPrecondFn precond,
          CVSpgmrPSolveFn psolve, void* P_data);
// KLU, the sparse direct solver, over a compressed-sparse-row Jacobian whose
// pattern is given here once: row_starts (N + 1 entries, from 0, never
// falling, the last at most nnz) and columns (row_starts[N] entries, each in
// 0..N-1, rising within a row). Before every call of sjac the pattern is put
// back in place and the values are zero; sjac writes the values. There are
// no difference quotients for a sparse Jacobian: a null sjac is refused.
// LIN_SUCCESS; LMEM_FAIL for a null cvode_mem or a failed memory request;
// LIN_ILL_INPUT for nnz outside 1..N*N, a null sjac or a bad pattern (a line on the
// error file naming the fault).
int CVKlu(void* cvode_mem, long nnz, const long* row_starts, const long* columns,
          CVSparseJacFn sjac, void* jac_data);
// The Krylov solver attached last uses jtimes for its Jacobian-vector
// products (null: SUNDIALS' difference quotients, the default). LIN_SUCCESS;
// LMEM_FAIL for a null cvode_mem; LIN_ILL_INPUT when no Krylov solver was
// attached (a line on the error file).
int CVSpilsSetJacTimesVecFn(void* cvode_mem, CVSpilsJacTimesVecFn jtimes, void* jac_data);

// Root finding: from the next CVode call on, the integration stops where one
// of the nrtfn functions g changes sign (ROOT_RETURN, *t the root). nrtfn 0
// turns root finding off. SUCCESS; CVODE_NO_MEM for a null cvode_mem (a line
// on standard output) or a failed memory request; ILL_INPUT for a negative
// nrtfn or a null g with nrtfn > 0 (a line on the error file). g_data is kept
// until CVodeFree.
int CVodeRootInit(void* cvode_mem, int nrtfn, CVRootFn g, void* g_data);
// After ROOT_RETURN: for each function, 1 where g rose through zero, -1 where
// it fell, 0 where it has no root. SUCCESS; CVODE_NO_MEM for a null cvode_mem;
// ILL_INPUT without root functions or for a null rootsfound.
int CVodeGetRootInfo(void* cvode_mem, int* rootsfound);
// Evaluations of the root functions so far; 0 without them.
int CVodeGetNumGEvals(void* cvode_mem, long* ngevals);
// The stop time of the tasks NORMAL_TSTOP and ONE_STEP_TSTOP, kept until the
// next call. SUCCESS; CVODE_NO_MEM for a null cvode_mem; ILL_INPUT for a
// value that is not a finite number (a line on the error file).
int CVodeSetStopTime(void* cvode_mem, double tstop);

// Starts the integration again at t0 from y0 (length N), keeping the method,
// tolerances, optional inputs, linear solver, root functions and their
// directions, constraints and stop time, as a new CVodeMalloc with the same
// arguments would start it: the step size and order start afresh, f is
// evaluated once at (t0, y0), and every counter in the option arrays counts
// from here, as after creation (the linear solver's block from the next
// CVode on). A root function that y0 leaves at exactly zero does not fire
// there: it counts again once it has moved off zero. SUCCESS; CVODE_NO_MEM
// for a null cvode_mem (a line on standard output) or a failed memory
// request; ILL_INPUT for a null y0, one whose length is not N or with a value
// that is not a finite number, or a t0 that is not (a line on the error file,
// the integrator unchanged).
int CVodeReInit(void* cvode_mem, double t0, N_Vector y0);
// Which crossings of each root function stop the integration: 1 only where it
// rises, -1 only where it falls, 0 both (nrtfn entries, copied). Kept until
// CVodeRootInit is called again. SUCCESS; CVODE_NO_MEM for a null cvode_mem;
// ILL_INPUT without root functions, for a null rootdir or a value other than
// -1, 0 and 1 (a line on the error file).
int CVodeSetRootDirection(void* cvode_mem, const int* rootdir);
// Sign constraints on the solution, one code per component (copied): 0 none,
// 1 y >= 0, -1 y <= 0, 2 y > 0, -2 y < 0. A step whose corrected solution
// breaks one is taken again with a smaller step; SUNDIALS' "unable to satisfy
// inequality constraints" gives CONV_FAILURE. Null, or every code 0, turns
// them off. The state the next CVode starts from must keep them (else
// ILL_INPUT with SUNDIALS' line). SUCCESS; CVODE_NO_MEM for a null cvode_mem;
// ILL_INPUT for a vector whose length is not N or with another code (a line
// on the error file).
int CVodeSetConstraints(void* cvode_mem, N_Vector constraints);

// Integrates to tout (NORMAL) or over one step (ONE_STEP); the time reached
// goes to *t. NORMAL_TSTOP and ONE_STEP_TSTOP do the same without stepping
// past the stop time and return TSTOP_RETURN when they reach it; without a
// stop time they are ILL_INPUT (a line on the error file), and so is a stop
// time behind the time reached (SUNDIALS' line). With root functions a root
// found first gives ROOT_RETURN at the root. A root function's failure, or a
// value that is not a number (a line on the error file, in place of
// SUNDIALS'), gives RTFUNC_FAILURE. Results as listed above: CVODE_NO_MEM for a null cvode_mem (a
// line on standard output); SETUP_FAILURE after a negative result of the
// preconditioner setup, SOLVE_FAILURE after a negative result of the
// preconditioner solve; positive results of either are retried. ILL_INPUT also
// for a yout whose length is not N or an illegal itask. Of SUNDIALS' other
// failures, those of the nonlinear solver's setup give SETUP_FAILURE, its
// other failures and those of the right-hand side CONV_FAILURE, a failed
// memory request CVODE_NO_MEM, anything else ILL_INPUT. SUNDIALS' messages go
// to the error file as single lines "[<module> ERROR] <function>: <text>"
// ("WARNING" for warnings).
// An exception thrown by a classic callback is caught before it reaches
// SUNDIALS, the callback reports an unrecoverable failure, SUNDIALS stops
// (its message about that failure is dropped), the statistics are written,
// and the exception is rethrown from CVode in place of a result. The
// integrator stays valid: it may be freed, or asked to continue.
int CVode(void* cvode_mem, double tout, N_Vector yout, double* t, int itask);
// OKAY; BAD_K for k outside 0..current order; BAD_T for t outside the last
// step; BAD_DKY for a null dky or one whose length is not N; DKY_NO_MEM for a
// null cvode_mem (a line on standard output).
int CVodeDky(void* cvode_mem, double t, int k, N_Vector dky);
void CVodeFree(void* cvode_mem);  // accepts null

}  // namespace cvode_classic
