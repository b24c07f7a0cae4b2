// Events that change the state through CvodeEventPort: going on from a new
// state without a new setup, the directions of the root functions, and a
// root that the new state leaves at zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "component/component_messages.h"
#include "harness.h"
#include "neo/Services.h"
#include "ports/CvodeEventPort.h"
#include "ports/CvodeRootPort.h"
#include "ports/DensePort.h"
#include "ports/RootPort.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace halvane_test {
namespace {

// A ball falling from 10 m, y = (height, velocity), with the height as its
// one root function; or, with `sine`, y1 = sin t with the root function
// y1 - 1/2, which rises through zero at pi/6 and falls at 5 pi/6.
class Ball : public virtual neo::cca::Component, public virtual DensePort, public virtual RootPort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(static_cast<DensePort*>(this), "Dense", "DensePort");
    services->addProvidesPort(static_cast<RootPort*>(this), "Roots", "RootPort");
  }
  void f_dense(int, double t, cca_vec* yv, cca_vec* ydotv, void*) override {
    const double* y = yv->get_data();
    double* ydot = ydotv->get_data();
    ++f_calls;
    if (sine) {
      ydot[0] = std::cos(t);
      ydot[1] = 0.0;
      return;
    }
    ydot[0] = y[1];
    ydot[1] = -gravity;
  }
  void Dense_Jac(int, cca_mat*, void*, double, cca_vec*, cca_vec*, void*) override {}
  int nrtfn() override { return functions; }
  int g(int, double, cca_vec* yv, cca_vec* gv, void*) override {
    const double* y = yv->get_data();
    double* gout = gv->get_data();
    for (int i = 0; i < functions; ++i) gout[i] = sine ? y[0] - 0.5 : y[0];
    return 0;
  }

  bool sine = false;
  int functions = 1;
  double gravity = 9.81;
  long f_calls = 0;
};

class Restart : public ::testing::Test {
 protected:
  Restart() {
    problem = new Ball;
    std::string error;
    if (!h.framework.addInstance("ball", problem, error)) ADD_FAILURE() << error;
    events = dynamic_cast<CvodeEventPort*>(h.port);
    roots = dynamic_cast<CvodeRootPort*>(h.port);
    PropObj& p = h.props();
    p.setProp("N", 2);
    p.setProp("LinearSolver", std::string("DENSE"));
    p.setProp("PrintStats", 1);
    p.setProp("reltol", 1.0e-8);
    p.setProp("errfp", errfile);
    std::string reason;
    if (!h.framework.connect("solver", "DenseJacobian", "ball", "Dense", reason)) {
      ADD_FAILURE() << reason;
    }
  }
  void with_roots() {
    roots->use_root_functions();
    std::string reason;
    if (!h.framework.connect("solver", "RootFunctions", "ball", "Roots", reason)) {
      ADD_FAILURE() << reason;
    }
  }
  int setup(std::vector<double> y0) {
    return h.port->setup(y0.data(), atol.data(), nullptr, nullptr);
  }
  std::vector<double> result() {
    double* values = nullptr;
    int n = 0;
    h.port->get_result(values, n);
    return std::vector<double>(values, values + n);
  }
  std::vector<long> counters() {
    long* iopt = nullptr;
    int length = 0;
    h.props().getProp("iopt", iopt, &length);
    return std::vector<long>(iopt + 3, iopt + length);
  }
  std::vector<double> reals() {
    double* ropt = nullptr;
    int length = 0;
    h.props().getProp("ropt", ropt, &length);
    return std::vector<double>(ropt + 3, ropt + length);
  }
  std::vector<int> found() {
    int* values = nullptr;
    int length = 0;
    roots->get_root_info(values, length);
    return std::vector<int>(values, values + length);
  }
  // What free prints.
  std::string final_report() {
    return capture_output([&] { h.port->free(); }).out;
  }

  Harness h;
  Ball* problem = nullptr;  // owned by the framework
  CvodeEventPort* events = nullptr;
  CvodeRootPort* roots = nullptr;
  ScratchDirectory scratch;
  std::string errfile = scratch.path() + "/errors";
  std::vector<double> atol{1.0e-10, 1.0e-10};
};

// Bit for bit: the same doubles, NaN or not.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST_F(Restart, TheSolverIsItsOwnEventPort) {
  ASSERT_NE(events, nullptr);
  // Narrowing declares nothing: setServices' ports are what they always were.
  EXPECT_FALSE(h.solver_services->hasUsesPort("RootFunctions"));
}

TEST_F(Restart, ABounceGoesOnAsASecondSetupFromTheNewStateWouldBitForBit) {
  with_roots();
  // The first run: down to the floor, the bounce handed as a new state.
  ASSERT_EQ(setup({10.0, 0.0}), 0);
  ASSERT_EQ(h.port->solve(3.0), 2);
  const double t_bounce = h.port->get_t();
  const std::vector<double> at_floor = result();
  const std::vector<double> bounced{0.0, -0.8 * at_floor[1]};
  ASSERT_EQ(events->restart(t_bounce, const_cast<double*>(bounced.data())), 0);
  EXPECT_EQ(h.port->get_t(), t_bounce);
  EXPECT_TRUE(same_bits(result(), bounced));
  // The counters start again with the one evaluation of f a setup makes.
  EXPECT_EQ(counters()[0], 0);  // NST
  EXPECT_EQ(counters()[1], 1);  // NFE
  // The height the bounce left at zero does not stop the solve at once.
  ASSERT_EQ(h.port->solve(3.0), 0);
  const std::vector<double> continued = result();
  const std::vector<long> continued_counters = counters();
  const std::vector<double> continued_reals = reals();
  const std::string continued_report = final_report();

  // The second run: a new setup at the bounce from the same state.
  h.props().setProp("t0", t_bounce);
  ASSERT_EQ(setup(bounced), 0);
  ASSERT_EQ(h.port->solve(3.0), 0);
  EXPECT_TRUE(same_bits(result(), continued));
  EXPECT_EQ(counters(), continued_counters);
  EXPECT_TRUE(same_bits(reals(), continued_reals));
  EXPECT_EQ(final_report(), continued_report);
  EXPECT_EQ(file_contents(errfile), "");
}

// How each bounce hands the height, and the roots three solves then give.
struct BounceCase {
  const char* name;
  bool height_as_reached;  // else exactly 0
  std::string roots;
};
void PrintTo(const BounceCase& c, std::ostream* os) { *os << c.name; }

class Bounces : public Restart, public ::testing::WithParamInterface<BounceCase> {};

TEST_P(Bounces, StopWhereTheHeightCrossesZeroAfterTheNewState) {
  const BounceCase& c = GetParam();
  h.props().setProp("PrintStats", 0);
  with_roots();
  ASSERT_EQ(setup({10.0, 0.0}), 0);
  std::string printed;
  for (int bounce = 0; bounce < 3; ++bounce) {
    ASSERT_EQ(h.port->solve(20.0), 2);
    const std::vector<double> y = result();
    char line[80];
    std::snprintf(line, sizeof line, "t = %.6f v = %.6f g1 %d\n", h.port->get_t(), y[1],
                  found()[0]);
    printed += line;
    std::vector<double> bounced{c.height_as_reached ? y[0] : 0.0, -0.8 * y[1]};
    ASSERT_EQ(events->restart(h.port->get_t(), bounced.data()), 0);
    EXPECT_EQ(found(), std::vector<int>{0});
  }
  EXPECT_EQ(printed, c.roots);
}

const BounceCase bounce_cases[] = {
    // sqrt(20 / 9.81) = 1.427843, then 2 * 0.8 * 14.007141 / 9.81 = 2.284549
    // later, and so on: every root is a fall to the floor.
    {"HeightLeftAtZero", false,
     "t = 1.427843 v = -14.007141 g1 -1\n"
     "t = 3.712392 v = -11.205713 g1 -1\n"
     "t = 5.540031 v = -8.964570 g1 -1\n"},
    // The height found lies a hair below the floor (-3e-13): the ball rising
    // from there crosses zero at once, and so on at every bounce.
    {"HeightAsReached", true,
     "t = 1.427843 v = -14.007141 g1 -1\n"
     "t = 1.427843 v = 11.205713 g1 1\n"
     "t = 1.427843 v = -8.964570 g1 -1\n"},
};
INSTANTIATE_TEST_SUITE_P(Each, Bounces, ::testing::ValuesIn(bounce_cases),
                         [](const ::testing::TestParamInfo<BounceCase>& info) {
                           return info.param.name;
                         });

// Each set of directions, and the first root the sine's root function gives.
struct DirectionCase {
  const char* name;
  std::vector<int> directions;
  std::string first_root;
};
void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }

class Directions : public Restart, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(Directions, ExcludeTheCrossingsTheyDoNotName) {
  const DirectionCase& c = GetParam();
  problem->sine = true;
  h.props().setProp("PrintStats", 0);
  with_roots();
  ASSERT_EQ(events->set_root_directions(c.directions.data(), static_cast<int>(c.directions.size())),
            0);
  ASSERT_EQ(setup({0.0, 0.0}), 0);
  const int solved = h.port->solve(3.0);
  char line[80];
  std::snprintf(line, sizeof line, "%d at t = %.6f: %d", solved, h.port->get_t(), found()[0]);
  EXPECT_EQ(line, c.first_root);
}

const DirectionCase direction_cases[] = {
    {"Both", {0}, "2 at t = 0.523599: 1"},
    {"NeverGiven", {}, "2 at t = 0.523599: 1"},
    {"Rising", {1}, "2 at t = 0.523599: 1"},
    {"Falling", {-1}, "2 at t = 2.617994: -1"},
};
INSTANTIATE_TEST_SUITE_P(Each, Directions, ::testing::ValuesIn(direction_cases),
                         [](const ::testing::TestParamInfo<DirectionCase>& info) {
                           return info.param.name;
                         });

TEST_F(Restart, DirectionsChangedWhileSetUpTakeEffectAtOnce) {
  problem->sine = true;
  h.props().setProp("PrintStats", 0);
  with_roots();
  ASSERT_EQ(setup({0.0, 0.0}), 0);
  const int falling = -1;
  ASSERT_EQ(events->set_root_directions(&falling, 1), 0);
  EXPECT_EQ(h.port->solve(3.0), 2);
  EXPECT_NEAR(h.port->get_t(), 5.0 * M_PI / 6.0, 1e-6);
}

// Each refusal of set_root_directions: the result and the one line.
struct BadDirections {
  const char* name;
  std::vector<int> directions;
  int length;  // given with the array
  bool set_up;
  std::string err;
};
void PrintTo(const BadDirections& c, std::ostream* os) { *os << c.name; }

class RefusedDirections : public Restart, public ::testing::WithParamInterface<BadDirections> {};

TEST_P(RefusedDirections, SayWhyInOneLineAndChangeNothing) {
  const BadDirections& c = GetParam();
  problem->sine = true;
  problem->functions = 2;
  h.props().setProp("PrintStats", 0);
  with_roots();
  if (c.set_up) {
    ASSERT_EQ(setup({0.0, 0.0}), 0);
  }
  const CapturedOutput out = capture_output([&] {
    EXPECT_EQ(
        events->set_root_directions(c.directions.empty() ? nullptr : c.directions.data(), c.length),
        -1);
  });
  EXPECT_EQ(out.err, c.err);
  EXPECT_EQ(out.out, "");
  // Nothing was kept: the next setup finds both directions for both functions.
  ASSERT_EQ(setup({0.0, 0.0}), 0);
  EXPECT_EQ(h.port->solve(3.0), 2);
  EXPECT_EQ(found(), (std::vector<int>{1, 1}));
}

const BadDirections bad_directions[] = {
    {"OutOfRange",
     {0, 2},
     2,
     false,
     "Root directions are -1 (falling), 0 (both) or 1 (rising), one per root function: nothing "
     "was changed.\n"},
    {"NegativeLength",
     {0},
     -1,
     false,
     "Root directions are -1 (falling), 0 (both) or 1 (rising), one per root function: nothing "
     "was changed.\n"},
    {"NullArray",
     {},
     2,
     false,
     "Root directions are -1 (falling), 0 (both) or 1 (rising), one per root function: nothing "
     "was changed.\n"},
    {"TooFewWhileSetUp",
     {1},
     1,
     true,
     "1 root directions are given for 2 root functions: nothing was changed.\n"},
};
INSTANTIATE_TEST_SUITE_P(Each, RefusedDirections, ::testing::ValuesIn(bad_directions),
                         [](const ::testing::TestParamInfo<BadDirections>& info) {
                           return info.param.name;
                         });

TEST_F(Restart, ASetupWithAnotherNumberOfRootFunctionsRefuses) {
  problem->sine = true;
  with_roots();
  const int both[] = {0, 0, 0};
  ASSERT_EQ(events->set_root_directions(both, 3), 0);
  const CapturedOutput out = capture_output([&] { EXPECT_EQ(setup({0.0, 0.0}), -1); });
  EXPECT_EQ(out.err,
            "3 root directions are given for 1 root functions: the solver was not set up.\n");
  EXPECT_EQ(h.solver->cvode_mem, nullptr);
}

TEST_F(Restart, WithoutAnIntegratorItGivesTheIntegratorsLine) {
  std::vector<double> y{1.0, 0.0};
  const CapturedOutput out = capture_output([&] { EXPECT_EQ(events->restart(0.0, y.data()), -1); });
  EXPECT_EQ(out.out, "CVodeReInit: cvode_mem = NULL illegal.\n");
  EXPECT_EQ(out.err, "");
}

// Each refused new state: the line on the error file; the integrator and
// what get_result gives stay as they were.
struct BadState {
  const char* name;
  double t;
  std::vector<double> y;  // empty: a null pointer
  std::string line;
};
void PrintTo(const BadState& c, std::ostream* os) { *os << c.name; }

class RefusedStates : public Restart, public ::testing::WithParamInterface<BadState> {};

TEST_P(RefusedStates, LeaveTheIntegratorAsItWas) {
  const BadState& c = GetParam();
  h.props().setProp("PrintStats", 0);
  ASSERT_EQ(setup({10.0, 0.0}), 0);
  ASSERT_EQ(h.port->solve(1.0), 0);
  const std::vector<double> before = result();
  std::vector<double> y = c.y;
  EXPECT_EQ(events->restart(c.t, y.empty() ? nullptr : y.data()), -2);
  EXPECT_EQ(file_contents(errfile), c.line);
  EXPECT_TRUE(same_bits(result(), before));
  EXPECT_EQ(h.port->get_t(), 1.0);
  // The integration goes on from where it was.
  EXPECT_EQ(h.port->solve(1.2), 0);
  EXPECT_NEAR(result()[0], 10.0 - 0.5 * 9.81 * 1.44, 1e-6);
}

const BadState bad_states[] = {
    {"NotFiniteValue",
     1.0,
     {NAN, 0.0},
     "CVodeReInit: y0 has a component that is not a finite number.\n"},
    {"NotFiniteTime", INFINITY, {1.0, 0.0}, "CVodeReInit: t0 is not a finite number.\n"},
    {"NullState", 1.0, {}, "CVodeReInit: y0 is null or its length differs from N.\n"},
};
INSTANTIATE_TEST_SUITE_P(Each, RefusedStates, ::testing::ValuesIn(bad_states),
                         [](const ::testing::TestParamInfo<BadState>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace halvane_test
