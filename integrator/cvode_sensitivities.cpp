// Forward sensitivities carried out with CVODES' sensitivity interface.
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <cvodes/cvodes.h>
#include <sunnonlinsol/sunnonlinsol_fixedpoint.h>

#include "integrator/allocation_gate.h"
#include "integrator/cvode_sensitivities.h"
#include "integrator/integrator_record.h"
#include "integrator/sensitivity_messages.h"
#include "integrator/sensitivity_record.h"
#include "integrator/sundials_context.h"
#include "integrator/trampolines.h"

namespace cvode_classic {
namespace detail {

SensitivityRecord::~SensitivityRecord() {
  if (nonlinear_solver) SUNNonlinSolFree(nonlinear_solver);
}

namespace {

int sensitivity_rhs_trampoline(int Ns, sunrealtype t, N_Vector y, N_Vector ydot, N_Vector* yS,
                               N_Vector* ySdot, void* data, N_Vector tmp1, N_Vector tmp2) {
  IntegratorRecord& record = *static_cast<IntegratorRecord*>(data);
  const SensitivityRecord& s = *record.sensitivities;
  return guarded(record,
                 [&] { return s.fS(record.N, Ns, t, y, ydot, yS, ySdot, s.fS_data, tmp1, tmp2); });
}

void write_refusal(FILE* to, const char* format, int value) {
  char line[200];
  std::snprintf(line, sizeof line, format, value);
  write_line(to, line);
}

// The layer's own checks; the line of the first refusal, or false.
bool refused(const IntegratorRecord& r, int Ns, int ism, const double* p, const double* pbar,
             const int* plist, CVSensRhsFn fS, int errcon) {
  FILE* to = message_file(r);
  if (r.sensitivities) {
    write_line(to, messages::kSensMallocAgain);
  } else if (Ns < 1) {
    write_refusal(to, messages::kSensMallocNs, Ns);
  } else if (ism != SIMULTANEOUS && ism != STAGGERED) {
    write_refusal(to, messages::kSensMallocIsm, ism);
  } else if (errcon != 0 && errcon != 1) {
    write_refusal(to, messages::kSensMallocErrcon, errcon);
  } else if (p == nullptr && fS == nullptr) {
    write_line(to, messages::kSensMallocNullP);
  } else {
    for (int i = 0; plist != nullptr && i < Ns; ++i) {
      if (plist[i] < 0) {
        char line[200];
        std::snprintf(line, sizeof line, messages::kSensMallocPlist, i, plist[i]);
        write_line(to, line);
        return true;
      }
    }
    for (int i = 0; pbar != nullptr && i < Ns; ++i) {
      if (pbar[i] == 0.0 || !std::isfinite(pbar[i])) {
        char line[200];
        std::snprintf(line, sizeof line, messages::kSensMallocPbar, i, pbar[i]);
        write_line(to, line);
        return true;
      }
    }
    return false;
  }
  return true;
}

// The sensitivity system handed to CVODES; false when it refused (its line
// is on the error file) or memory ran out (no line yet).
int start(IntegratorRecord& r, SensitivityRecord& s, int ism, double* p, N_Vector* yS0,
          int errcon) {
  MessageScope scope(&r);
  const int cv_ism = ism == SIMULTANEOUS ? CV_SIMULTANEOUS : CV_STAGGERED;
  const CVSensRhsFn fS = s.fS;
  int flag = CVodeSensInit(r.cvode, s.Ns, cv_ism, fS ? sensitivity_rhs_trampoline : nullptr, yS0);
  if (flag == CV_MEM_FAIL) return CVODE_NO_MEM;
  if (flag != CV_SUCCESS) return ILL_INPUT;
  if (r.iter == FUNCTIONAL) {
    // The state is corrected by fixed-point iteration (CVodeMalloc), and so
    // are its sensitivities: SUNDIALS' default Newton solver would need a
    // linear solver that functional iteration does not have.
    const int systems = ism == SIMULTANEOUS ? s.Ns + 1 : s.Ns;
    s.nonlinear_solver = SUNNonlinSol_FixedPointSens(systems, yS0[0], 0, context());
    if (!s.nonlinear_solver) return CVODE_NO_MEM;
    flag = ism == SIMULTANEOUS ? CVodeSetNonlinearSolverSensSim(r.cvode, s.nonlinear_solver)
                               : CVodeSetNonlinearSolverSensStg(r.cvode, s.nonlinear_solver);
    if (flag != CV_SUCCESS) return flag == CV_MEM_FAIL ? CVODE_NO_MEM : ILL_INPUT;
  }
  if (CVodeSetSensParams(r.cvode, p, s.pbar.data(), s.plist.empty() ? nullptr : s.plist.data()) !=
      CV_SUCCESS)
    return ILL_INPUT;
  if (CVodeSensEEtolerances(r.cvode) != CV_SUCCESS) return ILL_INPUT;
  if (CVodeSetSensErrCon(r.cvode, errcon == 1 ? SUNTRUE : SUNFALSE) != CV_SUCCESS)
    return ILL_INPUT;
  return SUCCESS;
}

}  // namespace
}  // namespace detail

int CVodeSensMalloc(void* cvode_mem, int Ns, int ism, double* p, const double* pbar,
                    const int* plist, CVSensRhsFn fS, void* fS_data, N_Vector* yS0, int errcon) {
  detail::IntegratorRecord* r = detail::record_of(cvode_mem, messages::kSensMallocNullMem);
  if (!r) return CVODE_NO_MEM;
  if (detail::refused(*r, Ns, ism, p, pbar, plist, fS, errcon)) return ILL_INPUT;
  FILE* to = detail::message_file(*r);
  std::unique_ptr<detail::SensitivityRecord> s;
  if (detail::allocation_permitted()) s.reset(new (std::nothrow) detail::SensitivityRecord);
  if (!s) {
    detail::write_line(to, messages::kSensMallocNoMemory);
    return CVODE_NO_MEM;
  }
  s->Ns = Ns;
  s->fS = fS;
  s->fS_data = fS_data;
  s->pbar.assign(static_cast<size_t>(Ns), 1.0);
  for (int i = 0; pbar != nullptr && i < Ns; ++i) s->pbar[static_cast<size_t>(i)] = pbar[i];
  if (plist != nullptr) s->plist.assign(plist, plist + Ns);
  // Zero initial sensitivities unless the caller gave its own; CVODES copies
  // them, so these live only for this call.
  std::vector<N_Vector> zeros;
  if (yS0 == nullptr) {
    zeros.assign(static_cast<size_t>(Ns), nullptr);
    for (N_Vector& v : zeros) v = N_VNew(r->N, r->machEnv);
  }
  N_Vector* initial = yS0 != nullptr ? yS0 : zeros.data();
  bool have_initial = true;
  for (int i = 0; i < Ns; ++i) have_initial = have_initial && initial[i] != nullptr;
  int result = CVODE_NO_MEM;
  if (have_initial) {
    detail::SensitivityRecord* kept = s.get();
    r->sensitivities = std::move(s);
    result = detail::start(*r, *kept, ism, p, initial, errcon);
    // A refused start leaves nothing on; the record stays, since CVODES may
    // hold its solver until the integrator is freed.
    kept->on = result == SUCCESS;
    if (!kept->on) CVodeSensToggleOff(r->cvode);
  }
  for (N_Vector v : zeros) N_VFree(v);
  if (result == CVODE_NO_MEM) detail::write_line(to, messages::kSensMallocNoMemory);
  return result;
}

int CVodeGetSens(void* cvode_mem, double t, N_Vector* yS) {
  detail::IntegratorRecord* r = detail::record_of(cvode_mem, messages::kGetSensNullMem);
  if (!r) return DKY_NO_MEM;
  if (!r->sensitivities || !r->sensitivities->on || yS == nullptr) return BAD_DKY;
  for (int i = 0; i < r->sensitivities->Ns; ++i) {
    if (yS[i] == nullptr || N_VLength(yS[i]) != r->N) return BAD_DKY;
  }
  detail::MessageScope scope(r);
  // SUNDIALS 6.4 writes this refusal's times as garbage: its line is
  // dropped, and the layer writes one with the times.
  r->failure_reported = true;
  const int flag = CVodeGetSensDky(r->cvode, t, 0, yS);
  r->failure_reported = false;
  if (flag == CV_SUCCESS) return OKAY;
  if (flag != CV_BAD_T) return BAD_DKY;
  sunrealtype tcur = 0.0, hu = 0.0;
  CVodeGetCurrentTime(r->cvode, &tcur);
  CVodeGetLastStep(r->cvode, &hu);
  char line[200];
  std::snprintf(line, sizeof line, messages::kGetSensBadT, t, tcur - hu, tcur);
  detail::write_line(detail::message_file(*r), line);
  return BAD_T;
}

int CVodeGetSensStatistics(void* cvode_mem, SensitivityStatistics* out) {
  detail::IntegratorRecord* r = detail::record_of(cvode_mem, messages::kSensStatisticsNullMem);
  if (!r) return CVODE_NO_MEM;
  if (out == nullptr) return ILL_INPUT;
  *out = SensitivityStatistics{};
  if (!r->sensitivities || !r->sensitivities->on) return SUCCESS;
  CVodeGetSensStats(r->cvode, &out->nfSe, &out->nfeS, &out->netfS, &out->nsetupsS);
  CVodeGetSensNonlinSolvStats(r->cvode, &out->nniS, &out->nncfS);
  return SUCCESS;
}

}  // namespace cvode_classic
