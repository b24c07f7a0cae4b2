// The classic interface's codes, option-array positions and results: plain
// numbers, with no SUNDIALS type, so that a reader of the option arrays (the
// host) needs nothing of SUNDIALS for them.
#pragma once

namespace cvode_classic {

// Method, iteration, tolerance kind, task.
enum { ADAMS = 0, BDF = 1 };
enum { FUNCTIONAL = 0, NEWTON = 1 };
enum { SS = 0, SV = 1 };
enum { NORMAL = 0, ONE_STEP = 1, NORMAL_TSTOP = 2, ONE_STEP_TSTOP = 3 };
// The tasks that stop at the stop time.
inline constexpr bool is_stop_time_task(int itask) {
  return itask == NORMAL_TSTOP || itask == ONE_STEP_TSTOP;
}
// SPGMR preconditioning and Gram-Schmidt.
enum { NONE = 0, LEFT = 1, RIGHT = 2, BOTH = 3 };
enum { MODIFIED_GS = 0, CLASSICAL_GS = 1 };

// Length of each option array.
enum { OPT_SIZE = 40 };
// iopt positions: optional inputs, then statistics.
enum {
  MAXORD = 0,
  MXSTEP = 1,
  MXHNIL = 2,
  NST = 3,
  NFE = 4,
  NSETUPS = 5,
  NNI = 6,
  NCFN = 7,
  NETF = 8,
  QU = 9,
  QCUR = 10,
  LENRW = 11,
  LENIW = 12
};
// ropt positions.
enum { H0 = 0, HMAX = 1, HMIN = 2, HU = 3, HCUR = 4, TCUR = 5, TOLSF = 6 };
// NFE counts every evaluation of f: the one at creation, SUNDIALS' own (with
// difference-quotient Jacobians, Jacobian-vector products and the diagonal
// approximation) and those callbacks add through nfePtr.
// Linear-solver statistics blocks in iopt, written under Newton iteration only.
enum { DENSE_NJE = 13, DENSE_LRW = 14, DENSE_LIW = 15 };
enum { BAND_NJE = 13, BAND_LRW = 14, BAND_LIW = 15 };
enum { DIAG_LRW = 13, DIAG_LIW = 14 };
enum { KLU_NJE = 13, KLU_LRW = 14, KLU_LIW = 15 };
enum {
  SPGMR_NPE = 13,
  SPGMR_NLI = 14,
  SPGMR_NPS = 15,
  SPGMR_NCFL = 16,
  SPGMR_LRW = 17,
  SPGMR_LIW = 18
};

// CVode results.
enum {
  SUCCESS = 0,
  CVODE_NO_MEM = -1,
  ILL_INPUT = -2,
  TOO_MUCH_WORK = -3,
  TOO_MUCH_ACC = -4,
  ERR_FAILURE = -5,
  CONV_FAILURE = -6,
  SETUP_FAILURE = -7,
  SOLVE_FAILURE = -8,
  // -9 is the component's own.
  RTFUNC_FAILURE = -10
};
// Positive CVode results: successes that stopped short of tout.
enum { TSTOP_RETURN = 1, ROOT_RETURN = 2 };
// CVodeDky results.
enum { OKAY = 0, BAD_K = -1, BAD_T = -2, BAD_DKY = -3, DKY_NO_MEM = -4 };
// Results of CVDense, CVBand, CVDiag and CVSpgmr.
enum { LIN_SUCCESS = 0, LMEM_FAIL = -1, LIN_ILL_INPUT = -2 };

}  // namespace cvode_classic
