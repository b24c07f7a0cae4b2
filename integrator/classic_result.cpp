// SUNDIALS' results of CVode as classic ones.
#include "integrator/classic_result.h"

#include <cvodes/cvodes.h>

#include "integrator/classic_codes.h"

namespace cvode_classic {

int classic_result(int flag) {
  switch (flag) {
    case CV_SUCCESS:
    case CV_WARNING:
      return SUCCESS;
    case CV_TSTOP_RETURN:
      return TSTOP_RETURN;
    case CV_ROOT_RETURN:
      return ROOT_RETURN;
    case CV_RTFUNC_FAIL:
      return RTFUNC_FAILURE;
    case CV_TOO_MUCH_WORK:
      return TOO_MUCH_WORK;
    case CV_TOO_MUCH_ACC:
      return TOO_MUCH_ACC;
    case CV_ERR_FAILURE:
      return ERR_FAILURE;
    case CV_CONV_FAILURE:
    case CV_NLS_FAIL:
    case CV_RHSFUNC_FAIL:
    case CV_FIRST_RHSFUNC_ERR:
    case CV_REPTD_RHSFUNC_ERR:
    case CV_UNREC_RHSFUNC_ERR:
    case CV_SRHSFUNC_FAIL:  // the sensitivities' right-hand sides, as f's
    case CV_FIRST_SRHSFUNC_ERR:
    case CV_REPTD_SRHSFUNC_ERR:
    case CV_UNREC_SRHSFUNC_ERR:
    case CV_CONSTR_FAIL:
      return CONV_FAILURE;
    case CV_LINIT_FAIL:
    case CV_LSETUP_FAIL:
    case CV_NLS_INIT_FAIL:
    case CV_NLS_SETUP_FAIL:
      return SETUP_FAILURE;
    case CV_LSOLVE_FAIL:
      return SOLVE_FAILURE;
    case CV_MEM_NULL:
    case CV_NO_MALLOC:
    case CV_MEM_FAIL:
      return CVODE_NO_MEM;
    default:  // CV_ILL_INPUT, CV_TOO_CLOSE and whatever else SUNDIALS may add
      return ILL_INPUT;
  }
}

}  // namespace cvode_classic
