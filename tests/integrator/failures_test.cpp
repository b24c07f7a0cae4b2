// CVode's results for each kind of failure, and exceptions thrown by classic
// callbacks: they stop the integration, reach the caller of the layer's call,
// and leave the layer usable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "error_file.h"
#include "integrator/cvode_classic.h"
#include "problems.h"
#include "runs.h"
#include "support/captured_output.h"

namespace integrator_test {
namespace {

namespace cc = cvode_classic;

// A value that no counter can hold, put into an output slot before a call so that the test can
// tell whether the layer wrote that slot.
constexpr long kUntouched = -77;
constexpr int kThrow = 1000;  // a scripted result meaning "throw instead"

// The value tells which callback threw: 1 for the preconditioner's setup, 2 for its solve, 3 for
// the right-hand side, 4 for the dense and 5 for the band Jacobian. A case passes only if the
// caller catches the same value.
struct CallbackFailure {
  int value;
};

// Builds the expected text with the same %g conversion as the report. snprintf cuts off at 256
// bytes, so this suits short messages only.
std::string format_g(const char* format, double value) {
  char text[256];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Runs the same problem twice, once with an error file and once with a null one, where the report
// is expected on stdout instead. In both runs the other channel has to stay empty.
TEST(TooMuchWork, SmallMxstepStopsAfterThatManyStepsWithOneLine) {
  for (bool to_file : {true, false}) {
    ErrorFile errfp;
    ClassicRun run(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method(),
                   to_file ? errfp.get() : nullptr, 1,
                   [](long* iopt, double*) { iopt[cc::MXSTEP] = 5; });
    ASSERT_NE(run.mem(), nullptr);
    ASSERT_EQ(cc::CVDense(run.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
    Outcome outcome;
    // Only the integration is captured, so output from creating the integrator or attaching the
    // solver cannot mix with the line compared below.
    const CapturedOutput out = capture_output([&] { outcome = run.run({4e10}); });
    EXPECT_EQ(outcome.last_result, cc::TOO_MUCH_WORK);
    EXPECT_EQ(run.iopt()[cc::NST], 5);
    // The time is taken from the run's own TCUR, because where five steps end depends on the step
    // sizes the integrator picks.
    const std::string line = "[CVODE ERROR] CVode: " + format_g("At t = %g", run.ropt()[cc::TCUR]) +
                             ", mxstep steps taken before reaching tout.\n";
    EXPECT_EQ(to_file ? errfp.contents() : out.out, line) << (to_file ? "file" : "stdout");
    EXPECT_EQ(to_file ? out.out : errfp.contents(), "");
    EXPECT_EQ(out.err, "");
  }
}

// Without a step-size limit SUNDIALS lets the step overflow towards a far
// output time and retries it for ever; an output time that is not a number
// would be stepped towards without end.
TEST(FarOutputTime, WithoutAStepLimitEndsInTooMuchWork) {
  // The flag for optional inputs is tried both ways, and the run must end alike whether or not
  // MXSTEP and HMAX are announced as set.
  for (int optIn : {0, 1}) {
    Method m;
    m.reltol = 1e-6;
    m.abstol = {1e-8};
    ClassicRun run(classic_rhs<decay_rhs>, nullptr, 0.0, std::vector<double>(kDecayN, 1.0), m,
                   nullptr, optIn, [](long* iopt, double* ropt) {
                     iopt[cc::MXSTEP] = 500;
                     ropt[cc::HMAX] = 0.0;  // no limit of the caller's
                   });
    ASSERT_NE(run.mem(), nullptr);
    ASSERT_EQ(cc::CVDense(run.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
    Outcome outcome;
    // The first output time is an ordinary one, so the huge one meets an integrator that is
    // already under way.
    const CapturedOutput out = capture_output([&] { outcome = run.run({1.0, 1e308}); });
    EXPECT_EQ(outcome.last_result, cc::TOO_MUCH_WORK) << "optIn " << optIn;
    // This also fails for a time that overflowed to infinity or became NaN, since neither compares
    // as at most 1e308.
    EXPECT_LE(run.ropt()[cc::TCUR], 1e308);
  }
}

TEST(FarOutputTime, NotFiniteIsIllegalInputWithOneLine) {
  for (double tout : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    ErrorFile errfp;
    ClassicRun run(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method(),
                   errfp.get());
    ASSERT_EQ(cc::CVDense(run.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
    // A good run comes first, so that the refusal is tested on an integrator with steps behind it
    // and the step count below has something to preserve.
    ASSERT_EQ(run.run({1.0}).last_result, cc::SUCCESS);
    const long steps = run.iopt()[cc::NST];
    double t = -1.0;
    // The refusal has to come before any work: the step counter must read the same after the call
    // as before it.
    EXPECT_EQ(cc::CVode(run.mem(), tout, run.y(), &t, cc::NORMAL), cc::ILL_INPUT);
    EXPECT_EQ(run.iopt()[cc::NST], steps);
    EXPECT_EQ(errfp.contents(), "CVode: tout is not a finite number.\n");

    // The interpolation call is held to the same rule but answers BAD_T. The error file keeps the
    // first line, so the last check expects both lines in order.
    N_Vector dky = cc::N_VNew(3, nullptr);
    EXPECT_EQ(cc::CVodeDky(run.mem(), tout, 0, dky), cc::BAD_T);
    cc::N_VFree(dky);
    EXPECT_EQ(errfp.contents(),
              "CVode: tout is not a finite number.\nCVodeDky: t is not a finite number.\n");
  }
}

// The heat problem's preconditioner with one scripted result: on call number
// `setup_call` (or `solve_call`, counted from 1) it returns the given result,
// or throws when that result is kThrow.
struct ScriptedPreconditioner {
  HeatPreconditioner heat;
  // Zero switches the script off, because the preconditioner's counter is already at least 1 when
  // it is compared.
  int setup_call = 0;
  int setup_result = 0;
  int solve_call = 0;
  int solve_result = 0;
};

int scripted_precond(int, double, N_Vector y, N_Vector, int jok, int* jcur, double gamma, N_Vector,
                     double, double, long*, void* data, N_Vector, N_Vector, N_Vector) {
  auto* p = static_cast<ScriptedPreconditioner*>(data);
  // The real setup runs first, so its counter includes the current call and jcur is filled in even
  // when the scripted result then replaces the real one.
  const int result = p->heat.setup(cc::N_VData(y), jok, jcur, gamma);
  if (p->heat.setup_calls != p->setup_call) return result;
  if (p->setup_result == kThrow) throw CallbackFailure{1};
  return p->setup_result;
}

int scripted_psolve(int, double, N_Vector, N_Vector, N_Vector, double, N_Vector, double, long*,
                    N_Vector r, int lr, void* data, N_Vector z) {
  auto* p = static_cast<ScriptedPreconditioner*>(data);
  // As in the setup, the real solve comes before the comparison. With solve_call = 3 the first two
  // calls return the real result, the third the scripted one, and later calls the real one again.
  const int result = p->heat.solve(cc::N_VData(r), cc::N_VData(z), lr);
  if (p->heat.solve_calls != p->solve_call) return result;
  if (p->solve_result == kThrow) throw CallbackFailure{2};
  return p->solve_result;
}

// Holds an SPGMR run together with its preconditioner. The integrator is given the address of pre,
// so an object of this class must stay where it was built. Since pre is declared before run_, it
// is destroyed after the integrator that refers to it.
class KrylovRun {
 public:
  explicit KrylovRun(FILE* errfp)
      : run_(classic_rhs<heat_rhs>, nullptr, 0.0, heat_initial(), heat_method(), errfp) {
    pre.heat.pretype = cc::LEFT;
    // EXPECT is used because the ASSERT macros return from the enclosing function, which a
    // constructor does not allow.
    EXPECT_EQ(cc::CVSpgmr(run_.mem(), cc::LEFT, cc::MODIFIED_GS, 0, 0.0, scripted_precond,
                          scripted_psolve, &pre),
              cc::LIN_SUCCESS);
  }
  ClassicRun& run() { return run_; }
  ScriptedPreconditioner pre;

 private:
  ClassicRun run_;
};

// SUNDIALS' report: whole lines of its own format, the integrator's last
// ("[CVODE ERROR] CVode: ..."); the linear solver may add one before it.
void expect_sundials_report(const std::string& text) {
  // These two checks must stop the function. back() is undefined on an empty string, and without a
  // final newline find would give npos, whose + 1 wraps to 0 and restarts the loop for ever.
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  size_t start = 0, last = 0;
  int lines = 0;
  while (start < text.size()) {
    // Only the shared beginning is compared, so a line from the linear solver passes as well as
    // one from the integrator.
    EXPECT_EQ(text.compare(start, 3, "[CV"), 0) << text;
    last = start;
    start = text.find('\n', start) + 1;
    ++lines;
  }
  EXPECT_LE(lines, 2) << text;
  // The 21 characters are the full length of the prefix, and last is where the final line starts.
  EXPECT_EQ(text.compare(last, 21, "[CVODE ERROR] CVode: "), 0) << text;
}

// Here in_setup chooses which callback is scripted, result is what it returns once, and expected
// is what CVode must then return.
struct PreconditionerCase {
  const char* name;
  bool in_setup;
  int result;
  int expected;
};
// Test names show the case, not the bytes of the record.
void PrintTo(const PreconditionerCase& c, std::ostream* os) { *os << c.name; }

class PreconditionerResults : public ::testing::TestWithParam<PreconditionerCase> {};

// A negative result must end the integration with the failure code of that callback. A positive
// one must be overcome by a retry, leaving success and an empty error file.
TEST_P(PreconditionerResults, NegativeStopsAndPositiveIsRetried) {
  const PreconditionerCase& c = GetParam();
  ErrorFile errfp;
  KrylovRun krylov(errfp.get());
  if (c.in_setup) {
    krylov.pre.setup_call = 1;
    krylov.pre.setup_result = c.result;
  } else {
    // The third solve is chosen, so two real solves have gone through before the failure.
    krylov.pre.solve_call = 3;
    krylov.pre.solve_result = c.result;
  }
  krylov.run().iopt()[cc::SPGMR_NPS] = kUntouched;
  const Outcome outcome = krylov.run().run({0.1});
  EXPECT_EQ(outcome.last_result, c.expected);
  // The statistics are written whatever the result.
  EXPECT_NE(krylov.run().iopt()[cc::SPGMR_NPS], kUntouched);
  if (c.expected == cc::SUCCESS) {
    EXPECT_EQ(errfp.contents(), "");
    // The integration went on past the failed call.
    EXPECT_GT(c.in_setup ? krylov.pre.heat.setup_calls : krylov.pre.heat.solve_calls, 3);
    // The recovered failure must still show up in the count of convergence failures.
    EXPECT_GT(krylov.run().iopt()[cc::NCFN], 0);
  } else {
    expect_sundials_report(errfp.contents());
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachSign, PreconditionerResults,
    ::testing::Values(PreconditionerCase{"SetupNegative", true, -1, cc::SETUP_FAILURE},
                      PreconditionerCase{"SetupPositive", true, 1, cc::SUCCESS},
                      PreconditionerCase{"SolveNegative", false, -1, cc::SOLVE_FAILURE},
                      PreconditionerCase{"SolvePositive", false, 1, cc::SUCCESS}),
    [](const ::testing::TestParamInfo<PreconditionerCase>& info) { return info.param.name; });

// Callbacks that throw on their n-th call.
int throw_on_call = 0;
// Shared by the throwing callbacks below, so each test resets it before creating its integrator.
int calls_so_far = 0;
// Throws exactly when the count reaches throw_on_call, so a callback throws once and works on
// later calls. With throw_on_call = 0 nothing is thrown, as the count is at least 1 by the time it
// is compared.
void maybe_throw(int value) {
  if (++calls_so_far == throw_on_call) throw CallbackFailure{value};
}
// The throw comes before the evaluation, so ydot is left as it was on the failing call.
void throwing_rhs(int N, double t, N_Vector y, N_Vector ydot, void* data) {
  maybe_throw(3);
  classic_rhs<robertson_rhs>(N, t, y, ydot, data);
}
void throwing_dense_jac(int N, cc::DenseMat J, cc::RhsFn f, void* f_data, double t, N_Vector y,
                        N_Vector fy, N_Vector ewt, double h, double uround, void* jac_data,
                        long* nfe, N_Vector v1, N_Vector v2, N_Vector v3) {
  maybe_throw(4);
  classic_dense_jac<robertson_jac>(N, J, f, f_data, t, y, fy, ewt, h, uround, jac_data, nfe, v1, v2,
                                   v3);
}
void throwing_band_jac(int N, int mu, int ml, cc::BandMat J, cc::RhsFn f, void* f_data, double t,
                       N_Vector y, N_Vector fy, N_Vector ewt, double h, double uround,
                       void* jac_data, long* nfe, N_Vector v1, N_Vector v2, N_Vector v3) {
  maybe_throw(5);
  classic_band_jac<advection_diffusion_jac>(N, mu, ml, J, f, f_data, t, y, fy, ewt, h, uround,
                                            jac_data, nfe, v1, v2, v3);
}

enum class Thrower { rhs, dense_jacobian, band_jacobian, precond, psolve };

struct ExceptionCase {
  const char* name;
  Thrower thrower;
  int value;
};
// Test names show the case, not the bytes of the record.
void PrintTo(const ExceptionCase& c, std::ostream* os) { *os << c.name; }

class CallbackException : public ::testing::TestWithParam<ExceptionCase> {};

// One body serves five callbacks: it builds the integrator that uses the chosen one, arms it,
// catches the exception from CVode, and then carries on with the same integrator and with a fresh
// one.
TEST_P(CallbackException, IsRethrownFromCVodeAfterTheStatisticsAreWritten) {
  const ExceptionCase& c = GetParam();
  ErrorFile errfp;
  calls_so_far = 0;
  // Creation evaluates the right-hand side too, so throwing stays off until the integrator exists.
  throw_on_call = 0;
  // Exactly one of these two pointers is set by the switch, and target refers to whichever it is.
  std::unique_ptr<ClassicRun> run;
  std::unique_ptr<KrylovRun> krylov;
  switch (c.thrower) {
    case Thrower::rhs:
    case Thrower::dense_jacobian:
      run = std::make_unique<ClassicRun>(
          c.thrower == Thrower::rhs ? throwing_rhs : classic_rhs<robertson_rhs>, nullptr, 0.0,
          std::vector<double>{1.0, 0.0, 0.0}, robertson_method(), errfp.get());
      cc::CVDense(run->mem(), c.thrower == Thrower::dense_jacobian ? throwing_dense_jac : nullptr,
                  nullptr);
      break;
    case Thrower::band_jacobian:
      run = std::make_unique<ClassicRun>(classic_rhs<advection_diffusion_rhs>, nullptr, 0.0,
                                         advection_diffusion_initial(),
                                         advection_diffusion_method(), errfp.get());
      cc::CVBand(run->mem(), kAdvectionMy, kAdvectionMy, throwing_band_jac, nullptr);
      break;
    case Thrower::precond:
    case Thrower::psolve:
      krylov = std::make_unique<KrylovRun>(errfp.get());
      if (c.thrower == Thrower::precond) {
        // The preconditioner cases count with the preconditioner's own counters, which is why
        // throw_on_call is left at 0 for them.
        krylov->pre.setup_call = 2;
        krylov->pre.setup_result = kThrow;
      } else {
        krylov->pre.solve_call = 5;
        krylov->pre.solve_result = kThrow;
      }
      break;
  }
  ClassicRun& target = run ? *run : krylov->run();
  ASSERT_NE(target.mem(), nullptr);
  // The count has been running since before creation, so the right-hand side's 30th call includes
  // those made while creating. A Jacobian throws on its second evaluation, after one that worked.
  if (run) throw_on_call = c.thrower == Thrower::rhs ? 30 : 2;
  target.iopt()[cc::NST] = kUntouched;
  double t = 0.0;
  try {
    // CVode is called directly here, with nothing of the test's helpers between the layer and the
    // catch.
    cc::CVode(target.mem(), 1.0, target.y(), &t, cc::NORMAL);
    ADD_FAILURE() << "CVode returned instead of rethrowing";
  } catch (const CallbackFailure& failure) {
    EXPECT_EQ(failure.value, c.value);
  }
  EXPECT_NE(target.iopt()[cc::NST], kUntouched);
  EXPECT_GE(target.iopt()[cc::NFE], 1);
  // The exception speaks for itself: SUNDIALS' report of the failed callback is dropped.
  EXPECT_EQ(errfp.contents(), "");
  // The exception is not thrown a second time by a later call.
  throw_on_call = 0;
  // Call number 0 disables both scripts, so the resumed integration sees only the real
  // preconditioner.
  if (krylov) krylov->pre.setup_call = krylov->pre.solve_call = 0;
  int result = -99;
  // Goes on towards the same output time with the same memory and no new creation, which shows
  // that the exception left the integrator usable.
  EXPECT_NO_THROW(result = cc::CVode(target.mem(), 1.0, target.y(), &t, cc::NORMAL));
  EXPECT_EQ(result, cc::SUCCESS);
  // The integrator that saw the exception is destroyed before the next is created, so its cleanup
  // is exercised as well.
  run.reset();
  krylov.reset();
  // A new integrator works.
  ClassicRun again(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method());
  ASSERT_EQ(cc::CVDense(again.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
  EXPECT_EQ(again.run({0.4, 4.0}).last_result, cc::SUCCESS);
}

// The numbers must match those in the throwing callbacks, because the test compares them with the
// value it catches.
INSTANTIATE_TEST_SUITE_P(
    EachCallback, CallbackException,
    ::testing::Values(ExceptionCase{"RightHandSide", Thrower::rhs, 3},
                      ExceptionCase{"DenseJacobian", Thrower::dense_jacobian, 4},
                      ExceptionCase{"BandJacobian", Thrower::band_jacobian, 5},
                      ExceptionCase{"PreconditionerSetup", Thrower::precond, 1},
                      ExceptionCase{"PreconditionerSolve", Thrower::psolve, 2}),
    [](const ::testing::TestParamInfo<ExceptionCase>& info) { return info.param.name; });

TEST(CallbackException, AtCreationIsRethrownFromCVodeMallocAndFreesEverything) {
  calls_so_far = 0;
  // The very first evaluation throws, which happens inside CVodeMalloc, before the caller has any
  // integrator memory to free.
  throw_on_call = 1;
  ErrorFile errfp;
  N_Vector y0 = cc::N_VNew(3, nullptr);
  cc::N_VData(y0)[0] = 1.0;
  cc::N_VData(y0)[1] = cc::N_VData(y0)[2] = 0.0;
  double reltol = 1e-4, abstol = 1e-8;
  long iopt[cc::OPT_SIZE] = {};
  double ropt[cc::OPT_SIZE] = {};
  iopt[cc::NFE] = kUntouched;
  EXPECT_THROW(cc::CVodeMalloc(3, throwing_rhs, 0.0, y0, cc::BDF, cc::NEWTON, cc::SS, &reltol,
                               &abstol, nullptr, errfp.get(), 0, iopt, ropt, nullptr),
               CallbackFailure);
  // Unlike a failing CVode call, a failing creation leaves the caller's statistics untouched.
  EXPECT_EQ(iopt[cc::NFE], kUntouched);
  EXPECT_EQ(errfp.contents(), "");
  throw_on_call = 0;
  // The same vector, tolerances and option arrays are used again, so the failed attempt must not
  // have spoiled any of them.
  void* mem = cc::CVodeMalloc(3, throwing_rhs, 0.0, y0, cc::BDF, cc::NEWTON, cc::SS, &reltol,
                              &abstol, nullptr, errfp.get(), 0, iopt, ropt, nullptr);
  EXPECT_NE(mem, nullptr);
  cc::CVodeFree(mem);
  cc::N_VFree(y0);
}

}  // namespace
}  // namespace integrator_test
