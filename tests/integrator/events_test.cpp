// Root functions and stop times through the classic layer, against SUNDIALS
// called directly on the same problem, and the layer's refusals of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_file.h"
#include "integrator/cvode_classic.h"
#include "integrator/messages.h"
#include "problems.h"
#include "runs.h"
#include "support/captured_output.h"

namespace integrator_test {
namespace {

namespace cc = cvode_classic;
namespace msg = cvode_classic::messages;

// The Robertson roots: y1 falling to 1e-4 and y3 rising to 0.01.
void robertson_g(const double* y, double* gout) {
  gout[0] = y[0] - 0.0001;
  gout[1] = y[2] - 0.01;
}
int classic_g(int, int, double, N_Vector y, double* gout, void*) {
  robertson_g(cc::N_VData(y), gout);
  return 0;
}
int reference_g(sunrealtype, N_Vector y, sunrealtype* gout, void*) {
  robertson_g(NV_DATA_S(y), gout);
  return 0;
}

// One return of CVode: its result, the time, the state and the roots.
struct Stop {
  int result;
  double t;
  std::vector<double> y;
  std::vector<int> roots;
};

// Output times 0.4, 4, ... 4e10 as SUNDIALS' example takes them: a root
// return repeats the same output time.
template <typename Step, typename Roots>
std::vector<Stop> robertson_outputs(Step step, Roots roots, N_Vector y, long n) {
  std::vector<Stop> stops;
  double tout = 0.4;
  for (int outputs = 0; outputs < 12 && stops.size() < 40;) {
    Stop s{};
    s.result = step(tout, &s.t);
    s.y.assign(NV_DATA_S(y), NV_DATA_S(y) + n);
    if (s.result == cc::ROOT_RETURN || s.result == CV_ROOT_RETURN) {
      s.roots.assign(2, 0);
      roots(s.roots.data());
    } else {
      if (s.result < 0) break;
      ++outputs;
      tout *= 10.0;
    }
    stops.push_back(s);
  }
  return stops;
}

class RobertsonRoots : public ::testing::Test {
 protected:
  RobertsonRoots()
      : classic(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method(),
                errfp.get()),
        reference(reference_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method()) {
    EXPECT_EQ(cc::CVDense(classic.mem(), classic_dense_jac<robertson_jac>, nullptr),
              cc::LIN_SUCCESS);
    reference.dense(reference_dense_jac<robertson_jac>);
  }
  ErrorFile errfp;
  ClassicRun classic;
  ReferenceRun reference;
};

TEST_F(RobertsonRoots, SameRootsSolutionsAndCountersAsSundials) {
  ASSERT_EQ(cc::CVodeRootInit(classic.mem(), 2, classic_g, nullptr), cc::SUCCESS);
  ASSERT_EQ(CVodeRootInit(reference.mem(), 2, reference_g), CV_SUCCESS);

  const std::vector<Stop> a = robertson_outputs(
      [&](double tout, double* t) {
        return cc::CVode(classic.mem(), tout, classic.y(), t, cc::NORMAL);
      },
      [&](int* roots) { EXPECT_EQ(cc::CVodeGetRootInfo(classic.mem(), roots), cc::SUCCESS); },
      classic.y(), 3);
  const std::vector<Stop> b = robertson_outputs(
      [&](double tout, double* t) {
        sunrealtype reached = 0.0;
        const int flag = CVode(reference.mem(), tout, reference.y(), &reached, CV_NORMAL);
        *t = reached;
        return flag == CV_ROOT_RETURN ? cc::ROOT_RETURN : flag;
      },
      [&](int* roots) { EXPECT_EQ(CVodeGetRootInfo(reference.mem(), roots), CV_SUCCESS); },
      reference.y(), 3);

  ASSERT_EQ(a.size(), 14u);  // twelve output times and two roots
  ASSERT_EQ(a.size(), b.size());
  int roots = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    EXPECT_EQ(a[k].result, b[k].result) << k;
    EXPECT_EQ(a[k].t, b[k].t) << k;  // to the bit
    EXPECT_EQ(a[k].y, b[k].y) << k;
    EXPECT_EQ(a[k].roots, b[k].roots) << k;
    roots += a[k].result == cc::ROOT_RETURN;
  }
  EXPECT_EQ(roots, 2);
  EXPECT_EQ(a[0].roots, (std::vector<int>{0, 1}));
  EXPECT_EQ(a[9].roots, (std::vector<int>{-1, 0}));

  long nst = 0, nfe = 0, nge_a = 0, nge_b = 0;
  CVodeGetNumSteps(reference.mem(), &nst);
  CVodeGetNumRhsEvals(reference.mem(), &nfe);
  EXPECT_EQ(classic.iopt()[cc::NST], nst);
  EXPECT_EQ(classic.iopt()[cc::NFE], nfe + 1);  // the layer's evaluation at creation
  EXPECT_EQ(cc::CVodeGetNumGEvals(classic.mem(), &nge_a), cc::SUCCESS);
  CVodeGetNumGEvals(reference.mem(), &nge_b);
  EXPECT_EQ(nge_a, nge_b);
  EXPECT_GT(nge_a, 0);
  EXPECT_EQ(errfp.contents(), "");
}

TEST_F(RobertsonRoots, ZeroFunctionsTurnRootFindingOff) {
  ASSERT_EQ(cc::CVodeRootInit(classic.mem(), 2, classic_g, nullptr), cc::SUCCESS);
  ASSERT_EQ(cc::CVodeRootInit(classic.mem(), 0, nullptr, nullptr), cc::SUCCESS);
  const Outcome a = classic.run({0.4, 4.0});
  const Outcome b = reference.run({0.4, 4.0});
  expect_same_run(a, b);
  long nge = -1;
  EXPECT_EQ(cc::CVodeGetNumGEvals(classic.mem(), &nge), cc::SUCCESS);
  EXPECT_EQ(nge, 0);
}

TEST_F(RobertsonRoots, StopTimeIsReachedExactlyAsSundialsReachesItAndNeverPassed) {
  ASSERT_EQ(cc::CVodeSetStopTime(classic.mem(), 1.0), cc::SUCCESS);
  ASSERT_EQ(CVodeSetStopTime(reference.mem(), 1.0), CV_SUCCESS);
  double ta = 0.0;
  sunrealtype tb = 0.0;
  EXPECT_EQ(cc::CVode(classic.mem(), 0.4, classic.y(), &ta, cc::NORMAL_TSTOP), cc::SUCCESS);
  EXPECT_EQ(CVode(reference.mem(), 0.4, reference.y(), &tb, CV_NORMAL), CV_SUCCESS);
  EXPECT_EQ(ta, tb);
  EXPECT_EQ(cc::CVode(classic.mem(), 4.0, classic.y(), &ta, cc::NORMAL_TSTOP), cc::TSTOP_RETURN);
  EXPECT_EQ(CVode(reference.mem(), 4.0, reference.y(), &tb, CV_NORMAL), CV_TSTOP_RETURN);
  EXPECT_EQ(ta, 1.0);
  EXPECT_EQ(tb, 1.0);
  for (long i = 0; i < 3; ++i) EXPECT_EQ(cc::N_VData(classic.y())[i], NV_Ith_S(reference.y(), i));
  EXPECT_LE(classic.ropt()[cc::TCUR], 1.0);
  // Asked again, it stays at the stop time.
  const long steps = classic.iopt()[cc::NST];
  EXPECT_EQ(cc::CVode(classic.mem(), 4.0, classic.y(), &ta, cc::NORMAL_TSTOP), cc::TSTOP_RETURN);
  EXPECT_EQ(ta, 1.0);
  EXPECT_EQ(classic.iopt()[cc::NST], steps);
  // Without the stop time the integration goes on.
  EXPECT_EQ(cc::CVode(classic.mem(), 4.0, classic.y(), &ta, cc::NORMAL), cc::SUCCESS);
  EXPECT_EQ(ta, 4.0);
  EXPECT_EQ(errfp.contents(), "");
}

TEST_F(RobertsonRoots, OneStepWithStopTimeStepsUpToItAndNotBeyond) {
  ASSERT_EQ(cc::CVodeSetStopTime(classic.mem(), 1.0e-3), cc::SUCCESS);
  double t = 0.0;
  int result = cc::SUCCESS;
  int steps = 0;
  while (result == cc::SUCCESS && steps < 1000) {
    result = cc::CVode(classic.mem(), 4e10, classic.y(), &t, cc::ONE_STEP_TSTOP);
    EXPECT_LE(t, 1.0e-3);
    EXPECT_LE(classic.ropt()[cc::TCUR], 1.0e-3);
    ++steps;
  }
  EXPECT_EQ(result, cc::TSTOP_RETURN);
  EXPECT_EQ(t, 1.0e-3);
  EXPECT_GT(steps, 1);
}

TEST_F(RobertsonRoots, AStopTimeNotReachedIsForgottenByTasksWithoutOne) {
  ASSERT_EQ(cc::CVodeSetStopTime(classic.mem(), 1.0), cc::SUCCESS);
  double t = 0.0;
  EXPECT_EQ(cc::CVode(classic.mem(), 0.4, classic.y(), &t, cc::NORMAL_TSTOP), cc::SUCCESS);
  EXPECT_EQ(cc::CVode(classic.mem(), 4.0, classic.y(), &t, cc::NORMAL), cc::SUCCESS);
  EXPECT_EQ(t, 4.0);
}

// NORMAL steps past the output time and interpolates back: a stop time
// between the time returned and the end of the last step is behind the
// steps, and the line says which time it is behind.
TEST_F(RobertsonRoots, AStopTimeBehindTheLastStepSaysWhichTimeItIsBehind) {
  double t = 0.0;
  ASSERT_EQ(cc::CVode(classic.mem(), 0.4, classic.y(), &t, cc::NORMAL), cc::SUCCESS);
  const double steps_end = classic.ropt()[cc::TCUR];
  ASSERT_GT(steps_end, t);
  const double stop = (t + steps_end) / 2.0;
  ASSERT_EQ(cc::CVodeSetStopTime(classic.mem(), stop), cc::SUCCESS);
  EXPECT_EQ(cc::CVode(classic.mem(), 4.0, classic.y(), &t, cc::NORMAL_TSTOP), cc::ILL_INPUT);
  char numbers[80];
  std::snprintf(numbers, sizeof numbers, "%g is behind the integrator's own time %g,", stop,
                steps_end);
  EXPECT_EQ(errfp.contents(), std::string("CVode: the stop time ") + numbers +
                                  " where its last step ended (which may lie past the time the "
                                  "last call returned); give one ahead of it.\n");
}

TEST_F(RobertsonRoots, ARootBeforeTheStopTimeComesFirst) {
  ASSERT_EQ(cc::CVodeRootInit(classic.mem(), 2, classic_g, nullptr), cc::SUCCESS);
  ASSERT_EQ(cc::CVodeSetStopTime(classic.mem(), 1.0), cc::SUCCESS);
  double t = 0.0;
  EXPECT_EQ(cc::CVode(classic.mem(), 4.0, classic.y(), &t, cc::NORMAL_TSTOP), cc::ROOT_RETURN);
  EXPECT_LT(t, 1.0);
  EXPECT_EQ(cc::CVode(classic.mem(), 4.0, classic.y(), &t, cc::NORMAL_TSTOP), cc::TSTOP_RETURN);
  EXPECT_EQ(t, 1.0);
}

// Root functions that misbehave at a chosen time.
struct BadRoots {
  double from;  // misbehave at t >= from
  enum { nan, fail, raise } how;
};
int bad_g(int, int nrtfn, double t, N_Vector y, double* gout, void* data) {
  const BadRoots& bad = *static_cast<BadRoots*>(data);
  robertson_g(cc::N_VData(y), gout);
  if (t < bad.from) return 0;
  switch (bad.how) {
    case BadRoots::nan:
      gout[nrtfn - 1] = std::numeric_limits<double>::quiet_NaN();
      return 0;
    case BadRoots::fail:
      return 3;
    case BadRoots::raise:
      throw std::runtime_error("root");
  }
  return 0;
}

std::string line_at(const char* format, int index, double t) {
  char text[200];
  std::snprintf(text, sizeof text, format, index, t);
  return std::string(text) + "\n";
}

TEST_F(RobertsonRoots, ANotANumberRootValueStopsWithOneLineOfItsOwn) {
  BadRoots bad{0.1, BadRoots::nan};
  ASSERT_EQ(cc::CVodeRootInit(classic.mem(), 2, bad_g, &bad), cc::SUCCESS);
  double t = 0.0;
  EXPECT_EQ(cc::CVode(classic.mem(), 4.0, classic.y(), &t, cc::NORMAL), cc::RTFUNC_FAILURE);
  const double at = classic.ropt()[cc::TCUR];
  // gout[1], the second function: g2, as the host names it.
  EXPECT_EQ(errfp.contents(), line_at(msg::kRootNotANumber, 2, at));
  // The next call reports again, and nothing else.
  EXPECT_EQ(cc::CVode(classic.mem(), 4.0, classic.y(), &t, cc::NORMAL), cc::RTFUNC_FAILURE);
}

TEST_F(RobertsonRoots, AFailingRootFunctionStopsWithSundialsLine) {
  BadRoots bad{0.0, BadRoots::fail};
  ASSERT_EQ(cc::CVodeRootInit(classic.mem(), 2, bad_g, &bad), cc::SUCCESS);
  double t = 0.0;
  EXPECT_EQ(cc::CVode(classic.mem(), 4.0, classic.y(), &t, cc::NORMAL), cc::RTFUNC_FAILURE);
  EXPECT_EQ(errfp.contents(),
            "[CVODE ERROR] cvRcheck1: At t = 0, the rootfinding routine failed in an "
            "unrecoverable manner.\n");
}

TEST_F(RobertsonRoots, AThrowingRootFunctionReachesTheCaller) {
  BadRoots bad{0.1, BadRoots::raise};
  ASSERT_EQ(cc::CVodeRootInit(classic.mem(), 2, bad_g, &bad), cc::SUCCESS);
  double t = 0.0;
  EXPECT_THROW(cc::CVode(classic.mem(), 4.0, classic.y(), &t, cc::NORMAL), std::runtime_error);
  EXPECT_EQ(errfp.contents(), "");
}

// Each refusal: its result and the one line on the error file.
struct Refusal {
  const char* name;
  int (*call)(void* mem, N_Vector y);
  int result;
  std::string line;
};
// Test output names the case, not the bytes of the record.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

const Refusal refusals[] = {
    {"NegativeNrtfn",
     [](void* m, N_Vector) { return cc::CVodeRootInit(m, -1, classic_g, nullptr); }, cc::ILL_INPUT,
     std::string(msg::kRootInitBadNrtfn) + "\n"},
    {"NullG", [](void* m, N_Vector) { return cc::CVodeRootInit(m, 2, nullptr, nullptr); },
     cc::ILL_INPUT, std::string(msg::kRootInitNullG) + "\n"},
    {"RootInfoWithoutRoots",
     [](void* m, N_Vector) {
       int roots[2];
       return cc::CVodeGetRootInfo(m, roots);
     },
     cc::ILL_INPUT, std::string(msg::kRootInfoNoRoots) + "\n"},
    {"StopTimeNotANumber",
     [](void* m, N_Vector) {
       return cc::CVodeSetStopTime(m, std::numeric_limits<double>::quiet_NaN());
     },
     cc::ILL_INPUT, std::string(msg::kStopTimeNotFinite) + "\n"},
    {"StopTaskWithoutStopTime",
     [](void* m, N_Vector y) {
       double t = 0.0;
       return cc::CVode(m, 4.0, y, &t, cc::NORMAL_TSTOP);
     },
     cc::ILL_INPUT, std::string(msg::kCVodeNoStopTime) + "\n"},
    {"StopTimeBehindTheTimeReached",
     [](void* m, N_Vector y) {
       double t = 0.0;
       cc::CVode(m, 0.4, y, &t, cc::NORMAL);
       cc::CVodeSetStopTime(m, 0.1);
       return cc::CVode(m, 4.0, y, &t, cc::NORMAL_TSTOP);
     },
     cc::ILL_INPUT,
     "CVode: the stop time 0.1 is behind the integrator's own time TCUR, where its last step "
     "ended (which may lie past the time the last call returned); give one ahead of it.\n"},
    {"StopTimeAtTheStart",
     [](void* m, N_Vector y) {
       double t = 0.0;
       cc::CVodeSetStopTime(m, 0.0);
       return cc::CVode(m, 4.0, y, &t, cc::NORMAL_TSTOP);
     },
     cc::ILL_INPUT,
     "[CVODE ERROR] CVode: The value tstop = 0 is behind current t = 0 in the direction of "
     "integration.\n"},
    {"RootDirectionWithoutRoots",
     [](void* m, N_Vector) {
       const int falling = -1;
       return cc::CVodeSetRootDirection(m, &falling);
     },
     cc::ILL_INPUT, "CVodeSetRootDirection: no root functions were given.\n"},
    {"RootDirectionOutOfRange",
     [](void* m, N_Vector) {
       cc::CVodeRootInit(m, 2, classic_g, nullptr);
       const int directions[] = {0, 2};
       return cc::CVodeSetRootDirection(m, directions);
     },
     cc::ILL_INPUT, "CVodeSetRootDirection: a direction must be -1, 0 or 1.\n"},
    {"ConstraintsOfAnotherLength",
     [](void* m, N_Vector) {
       N_Vector c = cc::N_VNew(2, nullptr);
       const int result = cc::CVodeSetConstraints(m, c);
       cc::N_VFree(c);
       return result;
     },
     cc::ILL_INPUT, "CVodeSetConstraints: the length of constraints differs from N.\n"},
    {"ConstraintCodeOutOfRange",
     [](void* m, N_Vector) {
       N_Vector c = cc::N_VNew(3, nullptr);
       cc::N_VData(c)[1] = 3.0;
       const int result = cc::CVodeSetConstraints(m, c);
       cc::N_VFree(c);
       return result;
     },
     cc::ILL_INPUT, "CVodeSetConstraints: a constraint must be 0, 1, -1, 2 or -2.\n"},
    // SUNDIALS would refuse codes that are all 0; here they mean none.
    {"ConstraintsAllZeroMeanNone",
     [](void* m, N_Vector y) {
       N_Vector c = cc::N_VNew(3, nullptr);
       int result = cc::CVodeSetConstraints(m, c);
       cc::N_VFree(c);
       double t = 0.0;
       if (result == cc::SUCCESS) result = cc::CVode(m, 0.4, y, &t, cc::NORMAL);
       return result;
     },
     cc::SUCCESS, ""},
    {"RestartStateOfAnotherLength",
     [](void* m, N_Vector) {
       N_Vector y0 = cc::N_VNew(2, nullptr);
       const int result = cc::CVodeReInit(m, 0.0, y0);
       cc::N_VFree(y0);
       return result;
     },
     cc::ILL_INPUT, "CVodeReInit: y0 is null or its length differs from N.\n"},
};

class EventRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(EventRefusal, GivesItsResultAndOneLine) {
  ErrorFile errfp;
  ClassicRun run(classic_rhs<robertson_rhs>, nullptr, 0.0, {1.0, 0.0, 0.0}, robertson_method(),
                 errfp.get());
  ASSERT_EQ(cc::CVDense(run.mem(), nullptr, nullptr), cc::LIN_SUCCESS);
  EXPECT_EQ(GetParam().call(run.mem(), run.y()), GetParam().result);
  // TCUR in a line stands for the time the integrator reached.
  std::string expected = GetParam().line;
  const size_t tcur = expected.find("TCUR");
  if (tcur != std::string::npos) {
    char reached[100];
    std::snprintf(reached, sizeof reached, "%g", run.ropt()[cc::TCUR]);
    expected.replace(tcur, 4, reached);
  }
  EXPECT_EQ(errfp.contents(), expected);
}

INSTANTIATE_TEST_SUITE_P(Each, EventRefusal, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           return info.param.name;
                         });

TEST(EventsWithoutIntegrator, EachCallSaysSoOnStandardOutput) {
  int roots[1];
  long count = 0;
  const CapturedOutput out = capture_output([&] {
    EXPECT_EQ(cc::CVodeRootInit(nullptr, 1, classic_g, nullptr), cc::CVODE_NO_MEM);
    EXPECT_EQ(cc::CVodeGetRootInfo(nullptr, roots), cc::CVODE_NO_MEM);
    EXPECT_EQ(cc::CVodeGetNumGEvals(nullptr, &count), cc::CVODE_NO_MEM);
    EXPECT_EQ(cc::CVodeSetStopTime(nullptr, 1.0), cc::CVODE_NO_MEM);
  });
  EXPECT_EQ(out.out, std::string(msg::kRootInitNullMem) + "\n" + msg::kRootInfoNullMem + "\n" +
                         msg::kNumGEvalsNullMem + "\n" + msg::kStopTimeNullMem + "\n");
  EXPECT_EQ(out.err, "");
}

TEST(RestartsWithoutIntegrator, EachCallSaysSoOnStandardOutput) {
  N_Vector v = cc::N_VNew(3, nullptr);
  const int both = 0;
  const CapturedOutput out = capture_output([&] {
    EXPECT_EQ(cc::CVodeReInit(nullptr, 0.0, v), cc::CVODE_NO_MEM);
    EXPECT_EQ(cc::CVodeSetRootDirection(nullptr, &both), cc::CVODE_NO_MEM);
    EXPECT_EQ(cc::CVodeSetConstraints(nullptr, v), cc::CVODE_NO_MEM);
  });
  cc::N_VFree(v);
  EXPECT_EQ(out.out,
            "CVodeReInit: cvode_mem = NULL illegal.\n"
            "CVodeSetRootDirection: cvode_mem = NULL illegal.\n"
            "CVodeSetConstraints: cvode_mem = NULL illegal.\n");
  EXPECT_EQ(out.err, "");
}

}  // namespace
}  // namespace integrator_test
