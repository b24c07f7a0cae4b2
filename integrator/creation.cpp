// CVodeMalloc and CVodeFree: the classic creation of an integrator, carried out
// as SUNDIALS' create, init, tolerances and optional inputs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include <cvodes/cvodes.h>
#include <sunnonlinsol/sunnonlinsol_fixedpoint.h>

#include "integrator/allocation_gate.h"
#include "integrator/clone_reserve.h"
#include "integrator/constraint_guard.h"
#include "integrator/cvode_classic.h"
#include "integrator/integrator_record.h"
#include "integrator/messages.h"
#include "integrator/parallel_vectors.h"
#include "integrator/statistics.h"
#include "integrator/sundials_context.h"
#include "integrator/trampolines.h"

namespace cvode_classic {
namespace {

using detail::IntegratorRecord;

constexpr int kAdamsMaxOrder = 12;
constexpr int kBdfMaxOrder = 5;
// Classic meanings of a non-positive MXSTEP and MXHNIL.
constexpr long kDefaultMaxSteps = 500;
constexpr int kDefaultMaxHnilWarnings = 10;
// SUNDIALS' own default is no step-size limit: towards a far output time the
// step then overflows to infinity and the corrector retries it for ever. A
// finite ceiling far beyond any real step keeps every run as it was otherwise.
constexpr double kStepSizeCeiling = 1.0e300;

struct ClassicArguments {
  int N;
  RhsFn f;
  N_Vector y0;
  int lmm;
  int iter;
  int itol;
  double* reltol;
  void* abstol;
  int optIn;
  long* iopt;
  double* ropt;
};

// The reason for refusing the classic arguments, or null when they are sound.
const char* refusal(const ClassicArguments& a) {
  namespace m = messages;
  if (a.N < 1) return m::kMallocBadN;
  if (!a.f) return m::kMallocNullF;
  if (!a.y0) return m::kMallocNullY0;
  if (N_VLength(a.y0) != a.N) return m::kMallocY0Length;
  if (a.lmm != ADAMS && a.lmm != BDF) return m::kMallocBadLmm;
  if (a.iter != FUNCTIONAL && a.iter != NEWTON) return m::kMallocBadIter;
  if (a.itol != SS && a.itol != SV) return m::kMallocBadItol;
  if (!a.reltol) return m::kMallocNullReltol;
  if (*a.reltol < 0.0) return m::kMallocBadReltol;
  // SUNDIALS would integrate with no error control, or fail at the first step.
  if (!std::isfinite(*a.reltol)) return m::kMallocReltolNotFinite;
  if (!a.abstol) return m::kMallocNullAbstol;
  if (a.itol == SS) {
    const double abstol = *static_cast<double*>(a.abstol);
    if (abstol < 0.0) return m::kMallocBadAbstol;
    if (!std::isfinite(abstol)) return m::kMallocAbstolNotFinite;
  } else {
    N_Vector abstol = static_cast<N_Vector>(a.abstol);
    if (N_VLength(abstol) != a.N) return m::kMallocAbstolLength;
    if (N_VMin(abstol) < 0.0) return m::kMallocBadAbstol;
    // The sum of the magnitudes is a NaN or infinite when a component is.
    if (!std::isfinite(N_VL1Norm(abstol))) return m::kMallocAbstolNotFinite;
  }
  if (a.optIn != 0 && a.optIn != 1) return m::kMallocBadOptIn;
  if (a.optIn == 1) {
    if (!a.iopt || !a.ropt) return m::kMallocNullOptions;
    // A non-positive HMAX means no limit, so only a positive pair can clash.
    if (a.ropt[HMAX] > 0.0 && a.ropt[HMIN] > a.ropt[HMAX]) return m::kMallocHminAboveHmax;
  }
  return nullptr;
}

// The classic optional inputs, translated where SUNDIALS gives a value another meaning.
bool apply_optional_inputs(void* mem, int lmm, const long* iopt, const double* ropt) {
  const long max_order = lmm == ADAMS ? kAdamsMaxOrder : kBdfMaxOrder;
  if (iopt[MAXORD] >= 1 && iopt[MAXORD] <= max_order) {
    if (CVodeSetMaxOrd(mem, static_cast<int>(iopt[MAXORD])) != CV_SUCCESS) return false;
  }
  // SUNDIALS would take a negative value as "no limit".
  const long steps = iopt[MXSTEP] > 0 ? iopt[MXSTEP] : kDefaultMaxSteps;
  if (CVodeSetMaxNumSteps(mem, steps) != CV_SUCCESS) return false;
  // SUNDIALS would take 0 or a negative value as "never warn".
  const int warnings = iopt[MXHNIL] > 0
                           ? static_cast<int>(iopt[MXHNIL] > INT_MAX ? INT_MAX : iopt[MXHNIL])
                           : kDefaultMaxHnilWarnings;
  if (CVodeSetMaxHnilWarns(mem, warnings) != CV_SUCCESS) return false;
  if (CVodeSetInitStep(mem, ropt[H0]) != CV_SUCCESS) return false;
  // SUNDIALS checks each limit against the one already set: the maximum goes first.
  if (ropt[HMAX] > 0.0 &&
      CVodeSetMaxStep(mem, ropt[HMAX] < kStepSizeCeiling ? ropt[HMAX] : kStepSizeCeiling) !=
          CV_SUCCESS)
    return false;
  if (ropt[HMIN] > 0.0 && CVodeSetMinStep(mem, ropt[HMIN]) != CV_SUCCESS) return false;
  return true;
}

// A stream of the integrator's own on the caller's error file, so that the
// caller may close or replace its stream while the integrator lives: both
// share the open file, its position and its appending. Flushed first, so that
// what the caller wrote comes before the integrator's lines. A stream without
// a descriptor (in memory) is used as it is. False when no stream can be had;
// `reason` is then the system's errno when no descriptor could be had, else 0.
bool take_error_file(IntegratorRecord& r, FILE* errfp, int& reason) {
  reason = 0;
  if (!errfp) return true;
  std::fflush(errfp);
  const int fd = fileno(errfp);
  if (fd < 0) {
    r.errfp = errfp;
    return true;
  }
  if (!detail::allocation_permitted()) return false;
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    reason = errno;
    return false;
  }
  // "w" on a descriptor truncates nothing and, unlike "a", leaves its flags alone.
  r.errfp = fdopen(own, "w");
  if (!r.errfp) {
    close(own);
    return false;
  }
  r.owns_errfp = true;
  return true;
}

// The vectors SUNDIALS clones while the integrator is made and given its
// initial values (CVodeInit): seven work vectors, the history array of the
// method's highest order and the correction of its default Newton solver.
// The vector of per-equation tolerances and the three of the fixed-point
// solver under functional iteration are reserved where they are made.
long creation_clones(const ClassicArguments& a) {
  const long history = (a.lmm == ADAMS ? kAdamsMaxOrder : kBdfMaxOrder) + 1;
  return 7 + history + 1;
}

enum class Built { ok, no_memory, refused_by_sundials };

// The integrator made and given f and the initial values: this rank's own
// work, with no call that needs the other ranks. SUNDIALS reports its own
// refusals.
Built create(IntegratorRecord& r, const ClassicArguments& a, double t0) {
  SUNContext ctx = detail::context();
  if (!ctx) return Built::no_memory;
  if (!detail::allocation_permitted()) return Built::no_memory;
  r.cvode = CVodeCreate(a.lmm == ADAMS ? CV_ADAMS : CV_BDF, ctx);
  if (!r.cvode) return Built::no_memory;
  if (!detail::route_messages(r)) return Built::refused_by_sundials;
  detail::MessageScope scope(&r);
  if (!detail::allocation_permitted()) return Built::no_memory;
  detail::CloneReserve clones(creation_clones(a), a.N);
  if (!clones.had()) return Built::no_memory;
  if (!detail::have_spare_empty_clone()) return Built::no_memory;
  // The integrator's vectors, cloned from y0, carry the constraint guard.
  detail::ConstraintGuardScope guard(a.y0);
  if (CVodeInit(r.cvode, detail::rhs_trampoline, t0, a.y0) != CV_SUCCESS)
    return Built::refused_by_sundials;
  return Built::ok;
}

// The tolerances (per-equation ones are checked over every rank) and the
// optional inputs.
Built configure(IntegratorRecord& r, const ClassicArguments& a) {
  detail::MessageScope scope(&r);
  detail::CloneReserve clones(a.itol == SV ? 1 : 0, a.N);
  if (!clones.had()) return Built::no_memory;
  const int tolerances =
      a.itol == SS ? CVodeSStolerances(r.cvode, *a.reltol, *static_cast<double*>(a.abstol))
                   : CVodeSVtolerances(r.cvode, *a.reltol, static_cast<N_Vector>(a.abstol));
  if (tolerances != CV_SUCCESS) return Built::refused_by_sundials;
  if (CVodeSetUserData(r.cvode, &r) != CV_SUCCESS) return Built::refused_by_sundials;
  if (a.iter == FUNCTIONAL) {
    // Newton is SUNDIALS' default; the classic functional iteration is a
    // fixed-point iteration without acceleration.
    if (!detail::allocation_permitted()) return Built::no_memory;
    detail::CloneReserve solver_clones(3, a.N);
    if (!solver_clones.had()) return Built::no_memory;
    r.nonlinear_solver = SUNNonlinSol_FixedPoint(a.y0, 0, detail::context());
    if (!r.nonlinear_solver) return Built::no_memory;
    if (CVodeSetNonlinearSolver(r.cvode, r.nonlinear_solver) != CV_SUCCESS)
      return Built::refused_by_sundials;
  }
  if (CVodeSetMaxStep(r.cvode, kStepSizeCeiling) != CV_SUCCESS) return Built::refused_by_sundials;
  if (a.optIn == 1 && !apply_optional_inputs(r.cvode, a.lmm, a.iopt, a.ropt))
    return Built::refused_by_sundials;
  return Built::ok;
}

// Over ranks, whether every rank's part so far succeeded: a rank that failed
// on its own takes part too, so that every rank makes the same calls that
// need the others, and none is left waiting in one. Serially, `ok`.
bool on_every_rank(void* machEnv, bool ok) {
  return machEnv == nullptr ? ok : detail::agreed_result(machEnv, ok ? 0 : -1) == 0;
}

}  // namespace

void* CVodeMalloc(int N, RhsFn f, double t0, N_Vector y0, int lmm, int iter, int itol,
                  double* reltol, void* abstol, void* f_data, FILE* errfp, int optIn, long iopt[],
                  double ropt[], void* machEnv) {
  FILE* to = errfp ? errfp : stdout;
  const ClassicArguments arguments{N, f, y0, lmm, iter, itol, reltol, abstol, optIn, iopt, ropt};
  if (const char* reason = refusal(arguments)) {
    detail::write_line(to, reason);
    return nullptr;
  }
  std::unique_ptr<IntegratorRecord> record;
  if (detail::allocation_permitted()) record.reset(new (std::nothrow) IntegratorRecord);
  Built built = Built::no_memory;
  int descriptor_error = 0;
  if (record) {
    record->N = N;
    record->lmm = lmm;
    record->iter = iter;
    record->f = f;
    record->f_data = f_data;
    record->iopt = iopt;
    record->ropt = ropt;
    record->machEnv = machEnv;
    if (take_error_file(*record, errfp, descriptor_error)) built = create(*record, arguments, t0);
  }
  if (descriptor_error != 0 && descriptor_error != ENOMEM) {
    char line[200];
    std::snprintf(line, sizeof line, messages::kMallocErrorFileNotShared,
                  std::strerror(descriptor_error));
    detail::write_line(to, line);
  } else if (built == Built::no_memory) {
    detail::write_line(to, messages::kMallocNoMemory);
  }
  if (!on_every_rank(machEnv, built == Built::ok)) return nullptr;
  built = configure(*record, arguments);
  if (built == Built::no_memory) detail::write_line(to, messages::kMallocNoMemory);
  if (!on_every_rank(machEnv, built == Built::ok)) return nullptr;
  // The classic interface evaluates f once at creation, so that the problem
  // sees its first request during setup. The value is not kept: the vector
  // lives only for this call, and the work vectors of the callbacks are made
  // when a linear solver that passes them on is attached. An exception leaves
  // through here, and the record and the vector are freed on the way.
  std::unique_ptr<std::remove_pointer_t<N_Vector>, void (*)(N_Vector)> first_value(
      N_VNew(N, machEnv), N_VFree);
  if (!first_value) detail::write_line(to, messages::kMallocNoMemory);
  if (!on_every_rank(machEnv, first_value != nullptr)) return nullptr;
  f(N, t0, y0, first_value.get(), f_data);
  detail::write_general_statistics(*record);
  return record.release();
}

void CVodeFree(void* cvode_mem) { delete static_cast<detail::IntegratorRecord*>(cvode_mem); }

}  // namespace cvode_classic
