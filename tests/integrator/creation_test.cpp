// CVodeMalloc: its refusals, the evaluation at creation, the statistics it
// writes, the optional inputs with their classic meanings, and cleanup when a
// memory request fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nvector/nvector_serial.h>

#include "error_file.h"
#include "integrator/cvode_classic.h"
#include "integrator/fault_injection.h"
#include "integrator/messages.h"
#include "problems.h"
#include "runs.h"
#include "support/captured_output.h"
#include "support/direct_sundials.h"

namespace integrator_test {
namespace {

namespace cc = cvode_classic;
namespace msg = cvode_classic::messages;

constexpr long kUntouched = -77;

int rhs_calls = 0;
void counting_robertson(int N, double t, N_Vector y, N_Vector ydot, void* data) {
  ++rhs_calls;
  classic_rhs<robertson_rhs>(N, t, y, ydot, data);
}

// Sound arguments for a three-species problem, which each case spoils once.
struct MallocArguments {
  MallocArguments() {
    y0 = cc::N_VNew(3, nullptr);
    cc::N_VData(y0)[0] = 1.0;
    cc::N_VData(y0)[1] = 0.0;
    cc::N_VData(y0)[2] = 0.0;
    abstol_v = cc::N_VNew(3, nullptr);
    for (int i = 0; i < 3; ++i) cc::N_VData(abstol_v)[i] = 1e-8;
    short_v = cc::N_VNew(2, nullptr);
    cc::N_VData(short_v)[0] = cc::N_VData(short_v)[1] = 1e-8;
    for (long& v : iopt) v = 0;
    for (double& v : ropt) v = 0.0;
    iopt[cc::NST] = kUntouched;
  }
  ~MallocArguments() {
    cc::N_VFree(y0);
    cc::N_VFree(abstol_v);
    cc::N_VFree(short_v);
  }
  void* call(FILE* errfp) {
    return cc::CVodeMalloc(N, f, t0, y0_arg ? y0 : nullptr, lmm, iter, itol,
                           reltol_arg ? &reltol : nullptr, abstol_arg ? abstol_ptr() : nullptr,
                           nullptr, errfp, optIn, iopt_arg ? iopt : nullptr,
                           iopt_arg ? ropt : nullptr, nullptr);
  }
  void* abstol_ptr() {
    if (itol != cc::SV) return &abstol_s;
    return use_short ? short_v : abstol_v;
  }

  int N = 3;
  cc::RhsFn f = counting_robertson;
  double t0 = 0.0;
  N_Vector y0 = nullptr;
  N_Vector abstol_v = nullptr;
  N_Vector short_v = nullptr;
  bool y0_arg = true, reltol_arg = true, abstol_arg = true, iopt_arg = true, use_short = false;
  int lmm = cc::BDF, iter = cc::NEWTON, itol = cc::SS, optIn = 0;
  double reltol = 1e-4, abstol_s = 1e-8;
  long iopt[cc::OPT_SIZE];
  double ropt[cc::OPT_SIZE];
};

struct RefusalCase {
  const char* name;
  std::function<void(MallocArguments&)> spoil;
  const char* message;
};
// Test names show the case, not the bytes of the record.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class MallocRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MallocRefusal, ReturnsNullAfterOneLineOnTheErrorFile) {
  MallocArguments a;
  GetParam().spoil(a);
  ErrorFile errfp;
  rhs_calls = 0;
  void* mem = nullptr;
  const CapturedOutput out = capture_output([&] { mem = a.call(errfp.get()); });
  EXPECT_EQ(mem, nullptr);
  EXPECT_EQ(errfp.contents(), std::string(GetParam().message) + "\n");
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(rhs_calls, 0);
  EXPECT_EQ(a.iopt[cc::NST], kUntouched);
  cc::CVodeFree(mem);
}

INSTANTIATE_TEST_SUITE_P(
    EachRefusal, MallocRefusal,
    ::testing::Values(
        RefusalCase{"NBelowOne", [](MallocArguments& a) { a.N = 0; }, msg::kMallocBadN},
        RefusalCase{"NullF", [](MallocArguments& a) { a.f = nullptr; }, msg::kMallocNullF},
        RefusalCase{"NullY0", [](MallocArguments& a) { a.y0_arg = false; }, msg::kMallocNullY0},
        RefusalCase{"Y0LengthDiffersFromN", [](MallocArguments& a) { a.N = 2; },
                    msg::kMallocY0Length},
        RefusalCase{"BadLmm", [](MallocArguments& a) { a.lmm = 2; }, msg::kMallocBadLmm},
        RefusalCase{"BadIter", [](MallocArguments& a) { a.iter = -1; }, msg::kMallocBadIter},
        RefusalCase{"BadItol", [](MallocArguments& a) { a.itol = 2; }, msg::kMallocBadItol},
        RefusalCase{"NullReltol", [](MallocArguments& a) { a.reltol_arg = false; },
                    msg::kMallocNullReltol},
        RefusalCase{"NegativeReltol", [](MallocArguments& a) { a.reltol = -1e-4; },
                    msg::kMallocBadReltol},
        RefusalCase{"NullAbstol", [](MallocArguments& a) { a.abstol_arg = false; },
                    msg::kMallocNullAbstol},
        RefusalCase{"NegativeScalarAbstol", [](MallocArguments& a) { a.abstol_s = -1e-8; },
                    msg::kMallocBadAbstol},
        RefusalCase{"NegativeAbstolComponent",
                    [](MallocArguments& a) {
                      a.itol = cc::SV;
                      cc::N_VData(a.abstol_v)[1] = -1e-8;
                    },
                    msg::kMallocBadAbstol},
        RefusalCase{"AbstolLengthDiffersFromN",
                    [](MallocArguments& a) {
                      a.itol = cc::SV;
                      a.use_short = true;
                    },
                    msg::kMallocAbstolLength},
        RefusalCase{"OptInTwo", [](MallocArguments& a) { a.optIn = 2; }, msg::kMallocBadOptIn},
        RefusalCase{"OptInWithoutArrays",
                    [](MallocArguments& a) {
                      a.optIn = 1;
                      a.iopt_arg = false;
                    },
                    msg::kMallocNullOptions},
        RefusalCase{"HminAboveHmax",
                    [](MallocArguments& a) {
                      a.optIn = 1;
                      a.ropt[cc::HMAX] = 0.1;
                      a.ropt[cc::HMIN] = 0.2;
                    },
                    msg::kMallocHminAboveHmax}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(MallocRefusalWithoutErrorFile, WritesTheLineOnStandardOutput) {
  MallocArguments a;
  a.N = 0;
  void* mem = reinterpret_cast<void*>(1);
  const CapturedOutput out = capture_output([&] { mem = a.call(nullptr); });
  EXPECT_EQ(mem, nullptr);
  EXPECT_EQ(out.out, "CVodeMalloc: N < 1 illegal.\n");
  EXPECT_EQ(out.err, "");
}

TEST(MallocStepLimits, AcceptsHminWithoutHmaxAndAnEqualPair) {
  for (double hmax : {0.0, 0.2}) {
    MallocArguments a;
    a.optIn = 1;
    a.ropt[cc::HMAX] = hmax;
    a.ropt[cc::HMIN] = 0.2;
    ErrorFile errfp;
    void* mem = a.call(errfp.get());
    EXPECT_NE(mem, nullptr) << "HMAX " << hmax;
    EXPECT_EQ(errfp.contents(), "");
    cc::CVodeFree(mem);
  }
}

struct FirstRequest {
  int calls = 0;
  double t = 0.0;
  std::vector<double> y;
  bool ydot_is_y = false;
};

void recording_rhs(int N, double t, N_Vector y, N_Vector ydot, void* data) {
  auto* seen = static_cast<FirstRequest*>(data);
  if (seen->calls++ == 0) {
    seen->t = t;
    seen->y.assign(cc::N_VData(y), cc::N_VData(y) + N);
    seen->ydot_is_y = ydot == y;
  }
  classic_rhs<robertson_rhs>(N, t, y, ydot, nullptr);
}

TEST(MallocCreation, EvaluatesFOnceAtT0AndY0AndCountsIt) {
  MallocArguments a;
  a.t0 = 2.5;
  a.f = recording_rhs;
  FirstRequest seen;
  a.iopt[cc::DENSE_NJE] = kUntouched;
  void* mem = cc::CVodeMalloc(a.N, a.f, a.t0, a.y0, a.lmm, a.iter, a.itol, &a.reltol, &a.abstol_s,
                              &seen, nullptr, 0, a.iopt, a.ropt, nullptr);
  ASSERT_NE(mem, nullptr);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.t, 2.5);
  EXPECT_EQ(seen.y, (std::vector<double>{1.0, 0.0, 0.0}));
  EXPECT_FALSE(seen.ydot_is_y);
  EXPECT_EQ(a.iopt[cc::NST], 0);
  EXPECT_EQ(a.iopt[cc::NFE], 1);
  EXPECT_EQ(a.iopt[cc::NNI], 0);
  EXPECT_GT(a.iopt[cc::LENRW], 0);
  EXPECT_GT(a.iopt[cc::LENIW], 0);
  EXPECT_EQ(a.ropt[cc::TCUR], 2.5);
  // The linear-solver block waits for the first CVode call.
  ASSERT_EQ(cc::CVDense(mem, nullptr, nullptr), cc::LIN_SUCCESS);
  EXPECT_EQ(a.iopt[cc::DENSE_NJE], kUntouched);
  cc::CVodeFree(mem);
}

TEST(MallocCreation, FreeAcceptsNull) { cc::CVodeFree(nullptr); }

// Van der Pol under BDF and Newton with the dense solver: a second output far
// enough away that its call needs more than 500 steps.
Method options_method() {
  Method m;
  m.reltol = 1e-6;
  m.abstol = {1e-8};
  return m;
}

struct OptionCase {
  const char* name;
  std::function<void(long*, double*)> classic;
  std::function<void(void*)> reference;
};
// Test names show the case, not the bytes of the record.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionalInputs : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionalInputs, MeanWhatTheyMeantClassically) {
  const OptionCase& c = GetParam();
  const std::vector<double> y0{2.0, 0.0};
  const std::vector<double> touts{10.0, 300.0};
  ErrorFile errfp;
  ClassicRun classic(classic_rhs<van_der_pol_rhs>, nullptr, 0.0, y0, options_method(), errfp.get(),
                     1, c.classic);
  ASSERT_NE(classic.mem(), nullptr);
  ASSERT_EQ(cc::CVDense(classic.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
  ReferenceRun reference(reference_rhs<van_der_pol_rhs>, nullptr, 0.0, y0, options_method());
  reference.dense(nullptr);
  if (c.reference) c.reference(reference.mem());
  direct_sundials::silence(reference.mem(), reference.context());
  const Outcome a = classic.run(touts);
  const Outcome b = reference.run(touts);
  expect_same_run(a, b);
  EXPECT_EQ(a.nje, b.nje);
}

INSTANTIATE_TEST_SUITE_P(
    Translations, OptionalInputs,
    ::testing::Values(OptionCase{"MaxordInRange", [](long* i, double*) { i[cc::MAXORD] = 2; },
                                 [](void* m) { CVodeSetMaxOrd(m, 2); }},
                      OptionCase{"MaxordAboveMethodMaximumKeepsIt",
                                 [](long* i, double*) { i[cc::MAXORD] = 9; }, nullptr},
                      OptionCase{"MaxordNegativeKeepsTheMaximum",
                                 [](long* i, double*) { i[cc::MAXORD] = -3; }, nullptr},
                      OptionCase{"MxstepZeroMeans500", [](long* i, double*) { i[cc::MXSTEP] = 0; },
                                 [](void* m) { CVodeSetMaxNumSteps(m, 500); }},
                      OptionCase{"MxstepNegativeMeans500",
                                 [](long* i, double*) { i[cc::MXSTEP] = -1; },
                                 [](void* m) { CVodeSetMaxNumSteps(m, 500); }},
                      OptionCase{"MxstepSmall", [](long* i, double*) { i[cc::MXSTEP] = 5; },
                                 [](void* m) { CVodeSetMaxNumSteps(m, 5); }},
                      OptionCase{"MxstepLarge", [](long* i, double*) { i[cc::MXSTEP] = 100000; },
                                 [](void* m) { CVodeSetMaxNumSteps(m, 100000); }},
                      OptionCase{"InitialStep", [](long*, double* r) { r[cc::H0] = 1e-3; },
                                 [](void* m) { CVodeSetInitStep(m, 1e-3); }},
                      OptionCase{"MaximumStep",
                                 [](long* i, double* r) {
                                   i[cc::MXSTEP] = 100000;
                                   r[cc::HMAX] = 0.05;
                                 },
                                 [](void* m) {
                                   CVodeSetMaxNumSteps(m, 100000);
                                   CVodeSetMaxStep(m, 0.05);
                                 }},
                      OptionCase{"MinimumAndMaximumStep",
                                 [](long*, double* r) {
                                   r[cc::HMAX] = 0.5;
                                   r[cc::HMIN] = 1e-3;
                                 },
                                 [](void* m) {
                                   CVodeSetMaxStep(m, 0.5);
                                   CVodeSetMinStep(m, 1e-3);
                                 }},
                      OptionCase{"NonPositiveStepLimitsIgnored",
                                 [](long*, double* r) {
                                   r[cc::HMAX] = -1.0;
                                   r[cc::HMIN] = -1.0;
                                 },
                                 nullptr}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

TEST(OptionalInputs, AreIgnoredWhenOptInIsZero) {
  const std::vector<double> y0{2.0, 0.0};
  ClassicRun classic(classic_rhs<van_der_pol_rhs>, nullptr, 0.0, y0, options_method(), nullptr, 0,
                     [](long* i, double* r) {
                       i[cc::MXSTEP] = 5;
                       r[cc::HMAX] = 1e-3;
                     });
  ASSERT_NE(classic.mem(), nullptr);
  ASSERT_EQ(cc::CVDense(classic.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
  const Outcome a = classic.run({10.0});
  EXPECT_EQ(a.last_result, cc::SUCCESS);
  EXPECT_GT(a.nst, 5);
  EXPECT_GT(classic.ropt()[cc::HU], 1e-3);
}

// MXHNIL: at most that many "t + h = t" warnings, 10 when it is not positive.
int hnil_warnings(long mxhnil) {
  ErrorFile errfp;
  const std::vector<double> y0{2.0, 0.0};
  ClassicRun classic(classic_rhs<van_der_pol_rhs>, nullptr, 1.0, y0, options_method(), errfp.get(),
                     1, [mxhnil](long* i, double* r) {
                       i[cc::MXHNIL] = mxhnil;
                       i[cc::MXSTEP] = 40;
                       r[cc::H0] = 1e-17;
                       r[cc::HMAX] = 1e-17;
                     });
  EXPECT_NE(classic.mem(), nullptr);
  cc::CVDense(classic.mem(), nullptr, nullptr);
  EXPECT_EQ(classic.run({2.0}).last_result, cc::TOO_MUCH_WORK);
  const std::string text = errfp.contents();
  int count = 0;
  for (size_t at = text.find("[CVODE WARNING]"); at != std::string::npos;
       at = text.find("[CVODE WARNING]", at + 1))
    ++count;
  return count;
}

TEST(OptionalInputs, MxhnilNotPositiveMeansTenWarnings) {
  const int ten = hnil_warnings(10);
  EXPECT_GE(ten, 10);
  EXPECT_EQ(hnil_warnings(0), ten);
  EXPECT_EQ(hnil_warnings(-4), ten);
  EXPECT_LT(hnil_warnings(2), ten);
}

// Every allocation the layer makes in turn fails once; whatever was made
// before is freed (the sanitizer build checks for leaks) and a message says so.
struct FaultCase {
  const char* name;
  int iter;
  std::function<int(void*)> attach;  // null: no linear solver
  const char* attach_message;
};
// Test names show the case, not the bytes of the record.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultInjection : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultInjection, EachFailedRequestIsCleanedUpAndReported) {
  const FaultCase& c = GetParam();
  MallocArguments a;
  a.iter = c.iter;
  bool completed = false;
  int failures = 0;
  for (int n = 0; n < 64 && !completed; ++n) {
    ErrorFile errfp;
    cc::fault_injection::fail_allocation_after(n);
    void* mem = a.call(errfp.get());
    int attached = cc::LIN_SUCCESS;
    if (mem && c.attach) attached = c.attach(mem);
    cc::fault_injection::fail_allocation_after(-1);
    if (!mem) {
      EXPECT_EQ(errfp.contents(), std::string(msg::kMallocNoMemory) + "\n") << "n " << n;
      ++failures;
    } else if (attached != cc::LIN_SUCCESS) {
      EXPECT_EQ(attached, cc::LMEM_FAIL);
      EXPECT_EQ(errfp.contents(), std::string(c.attach_message) + "\n") << "n " << n;
      ++failures;
      // The integrator is still whole: a second attempt succeeds.
      EXPECT_EQ(c.attach(mem), cc::LIN_SUCCESS);
    } else {
      EXPECT_EQ(errfp.contents(), "");
      completed = true;
    }
    cc::CVodeFree(mem);
  }
  EXPECT_TRUE(completed);
  EXPECT_GE(failures, 5);
}

INSTANTIATE_TEST_SUITE_P(
    EachSolver, FaultInjection,
    ::testing::Values(
        FaultCase{"Dense", cc::NEWTON, [](void* m) { return cc::CVDense(m, nullptr, nullptr); },
                  msg::kDenseNoMemory},
        FaultCase{"Band", cc::NEWTON, [](void* m) { return cc::CVBand(m, 1, 1, nullptr, nullptr); },
                  msg::kBandNoMemory},
        FaultCase{"Diag", cc::NEWTON, [](void* m) { return cc::CVDiag(m); }, msg::kDiagNoMemory},
        FaultCase{"Spgmr", cc::NEWTON,
                  [](void* m) {
                    return cc::CVSpgmr(m, cc::NONE, cc::MODIFIED_GS, 0, 0.0, nullptr, nullptr,
                                       nullptr);
                  },
                  msg::kSpgmrNoMemory},
        FaultCase{"FunctionalIteration", cc::FUNCTIONAL, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST(VectorFaultInjection, OnlyTheArmedRequestFails) {
  cc::fault_injection::fail_allocation_after(1);
  N_Vector first = cc::N_VNew(4, nullptr);
  N_Vector second = cc::N_VNew(4, nullptr);
  N_Vector third = cc::N_VNew(4, nullptr);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  cc::N_VFree(first);
  cc::N_VFree(third);
}

TEST(Vectors, NewRefusesLengthsBelowOne) {
  EXPECT_EQ(cc::N_VNew(0, nullptr), nullptr);
  EXPECT_EQ(cc::N_VNew(-5, nullptr), nullptr);
  cc::N_VFree(nullptr);
}

TEST(Vectors, AreZeroedSerialVectorsWhoseClonesSundialsOwns) {
  N_Vector v = cc::N_VNew(5, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(N_VGetVectorID(v), SUNDIALS_NVEC_SERIAL);
  EXPECT_EQ(N_VGetLength(v), 5);
  EXPECT_EQ(N_VGetArrayPointer(v), cc::N_VData(v));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cc::N_VData(v)[i], 0.0);

  N_VConst(2.0, v);
  N_Vector full = N_VClone(v);
  N_Vector empty = N_VCloneEmpty(v);
  ASSERT_NE(full, nullptr);
  ASSERT_NE(empty, nullptr);
  N_VScale(3.0, v, full);
  EXPECT_EQ(N_VGetArrayPointer(full)[4], 6.0);
  EXPECT_EQ(N_VGetArrayPointer(empty), nullptr);
  EXPECT_EQ(N_VDotProd(v, full), 60.0);
  // Clones of clones, and their destruction, are SUNDIALS' own business.
  N_Vector second = N_VClone(full);
  ASSERT_NE(second, nullptr);
  N_VDestroy(second);
  N_VDestroy(empty);
  N_VDestroy(full);
  N_VDestroy(v);  // SUNDIALS' destructor frees a vector of the layer too
}

TEST(Vectors, DiscardLeavesZerosThatCanBeWrittenAgain) {
  // Smaller than a page, and spanning many (whose middle goes back to the system).
  for (long n : {3L, 100000L}) {
    N_Vector v = cc::N_VNew(n, nullptr);
    ASSERT_NE(v, nullptr);
    double* x = cc::N_VData(v);
    for (long i = 0; i < n; ++i) x[i] = 1.0 + static_cast<double>(i);
    cc::N_VDiscard(v);
    long nonzero = 0;
    for (long i = 0; i < n; ++i) nonzero += x[i] != 0.0;
    EXPECT_EQ(nonzero, 0) << "n = " << n;
    x[0] = 5.0;
    x[n - 1] = 7.0;
    EXPECT_EQ(cc::N_VMaxNorm(v), 7.0);
    EXPECT_EQ(cc::N_VLength(v), n);
    cc::N_VFree(v);
  }
  cc::N_VDiscard(nullptr);
}

TEST(Vectors, MaxNormIsTheLargestMagnitude) {
  N_Vector v = cc::N_VNew(3, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(cc::N_VLength(v), 3);
  cc::N_VData(v)[0] = 1.0;
  cc::N_VData(v)[1] = -3.0;
  cc::N_VData(v)[2] = 2.0;
  EXPECT_EQ(cc::N_VMaxNorm(v), 3.0);
  cc::N_VFree(v);
}

}  // namespace
}  // namespace integrator_test
