// The component's states across get_PropObj, setup, free and a further setup,
// and the pairing of every getPort with one releasePort.
#include <gtest/gtest.h>

#include "harness.h"
#include "support/captured_output.h"

namespace halvane_test {
namespace {

struct Flags {
  int initialized, vectors_allocated, mem_allocated, setup_count;
  bool operator==(const Flags& o) const {
    return initialized == o.initialized && vectors_allocated == o.vectors_allocated &&
           mem_allocated == o.mem_allocated && setup_count == o.setup_count;
  }
};
std::ostream& operator<<(std::ostream& out, const Flags& f) {
  return out << "{" << f.initialized << ", " << f.vectors_allocated << ", " << f.mem_allocated
             << ", " << f.setup_count << "}";
}

// Runs a sequence of operations, one letter each: p get_PropObj, s setup,
// r setup that the integrator refuses (negative reltol), f free, v solve.
Flags run(Harness& h, const std::string& operations) {
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  for (char op : operations) {
    switch (op) {
      case 'p':
        h.port->get_PropObj();
        break;
      case 's':
      case 'r': {
        PropObj* props = h.solver->prop;
        props->setProp("reltol", op == 'r' ? -1.0 : 1e-6);
        EXPECT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), op == 'r' ? -1 : 0);
        break;
      }
      case 'f':
        h.port->free();
        break;
      case 'v':
        EXPECT_EQ(h.port->solve(0.5), 0);
        break;
    }
  }
  return {h.solver->initialized, h.solver->vectors_allocated, h.solver->mem_allocated,
          h.solver->setup_count};
}

TEST(LifeCycle, FlagsFollowTheStatesOfTheComponent) {
  const struct {
    const char* operations;
    Flags flags;
  } rows[] = {
      {"", {0, 0, 0, 0}},                            // created
      {"p", {1, 0, 0, 0}},                           // configured
      {"pp", {1, 0, 0, 0}},   {"s", {1, 1, 1, 1}},   // ready, defaults loaded by setup
      {"psv", {1, 1, 1, 1}},  {"pr", {1, 1, 0, 1}},  // set up without integrator
      {"prs", {1, 1, 1, 2}},  {"pss", {1, 1, 1, 2}},   {"psf", {0, 0, 0, 1}},  // freed
      {"prf", {0, 0, 0, 1}},  {"psfp", {0, 0, 0, 1}},  {"psff", {0, 0, 0, 1}},
      {"psfs", {1, 1, 1, 2}}, {"psfsv", {1, 1, 1, 2}}, {"f", {0, 0, 0, 0}},  // created again
      {"pf", {0, 0, 0, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.operations);
    Harness h;
    h.connect("DenseJacobian", new DenseProblem);
    // Defaults fit for the rows, so that the component starts out "created".
    h.solver->parameters.N->value = 3;
    h.solver->parameters.PrintStats->value = false;
    EXPECT_EQ(run(h, row.operations), row.flags);
  }
}

TEST(LifeCycle, DefaultsComeBackOnlyWhenFreeRanBeforeTheFirstSetup) {
  for (bool setup_first : {false, true}) {
    SCOPED_TRACE(setup_first ? "setup, free" : "free only");
    Harness h;
    h.quiet_dense_problem(3);
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    if (setup_first) {
      ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    }
    h.port->free();
    EXPECT_EQ(h.port->get_PropObj()->getProp("N"), setup_first ? 3 : 9);
  }
}

TEST(PortPairing, EveryAcquisitionIsReleasedExactlyOnce) {
  struct Case {
    const char* name;
    std::vector<const char*> solvers;  // one setup each; "" frees in between
    bool free_at_end;
    std::map<std::string, int> gets;
  } cases[] = {
      {"setup free setup free", {"DENSE", "", "DENSE"}, true, {{"DenseJacobian", 2}}},
      {"setup free setup, released at the end",
       {"DENSE", "", "DENSE"},
       false,
       {{"DenseJacobian", 2}}},
      {"dense then band, freed in between",
       {"DENSE", "", "BAND"},
       true,
       {{"DenseJacobian", 1}, {"Band", 1}}},
      {"same solver twice without free", {"SPGMR", "SPGMR"}, true, {{"Spgmr", 2}}},
      {"same solver twice, released at the end", {"DIAG", "DIAG"}, false, {{"Diag", 2}}},
      {"dense then band without free",
       {"DENSE", "BAND"},
       false,
       {{"DenseJacobian", 1}, {"Band", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    framework::InstanceServices services("solver");
    DenseProblem dense;
    BandProblem band;
    DiagProblem diag;
    SpgmrProblem spgmr;
    ProbedHalvane solver;
    solver.setServices(&services);
    connect_problem_ports(services, &dense, &band, &diag, &spgmr);
    PropObj* props = solver.get_PropObj();
    props->setProp("N", 3);
    props->setProp("PrintStats", 0);
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    for (const char* word : c.solvers) {
      if (*word == '\0') {
        solver.free();
        continue;
      }
      props->setProp("LinearSolver", std::string(word));
      ASSERT_EQ(solver.setup(y0.data(), tol.data(), nullptr, nullptr), 0);
      EXPECT_EQ(services.totalOutstandingUses(),
                1 + (std::string(word) == "BAND" && solver.dense_port != nullptr));
    }
    if (c.free_at_end) solver.free();
    solver.releaseServices(&services);
    for (const char* name : uses_port_of_code) {
      const auto expected = c.gets.find(name);
      const int gets = expected == c.gets.end() ? 0 : expected->second;
      EXPECT_EQ(services.getPortCalls(name), gets) << name;
      EXPECT_EQ(services.releasePortCalls(name), gets) << name;
    }
    EXPECT_EQ(services.totalOutstandingUses(), 0);
    EXPECT_TRUE(services.errors().empty());
  }
}

// Ports acquired in the reverse order go back in the fixed one: dense, band,
// diagonal, Krylov; by free, or by releaseServices before it withdraws the solver.
TEST(PortPairing, HeldPortsAreReleasedInTheirFixedOrder) {
  for (bool by_free : {true, false}) {
    SCOPED_TRACE(by_free ? "free" : "releaseServices");
    framework::InstanceServices services("solver");
    DenseProblem dense;
    BandProblem band;
    DiagProblem diag;
    SpgmrProblem spgmr;
    ProbedHalvane solver;
    solver.setServices(&services);
    connect_problem_ports(services, &dense, &band, &diag, &spgmr);
    PropObj* props = solver.get_PropObj();
    props->setProp("N", 3);
    props->setProp("PrintStats", 0);
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    for (const char* word : {"SPGMR", "DIAG", "BAND", "DENSE"}) {
      props->setProp("LinearSolver", std::string(word));
      ASSERT_EQ(solver.setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    }
    EXPECT_EQ(services.totalOutstandingUses(), 4);
    const size_t before = services.calls().size();
    if (by_free) solver.free();
    solver.releaseServices(&services);
    const std::vector<std::string> tail(services.calls().begin() + before, services.calls().end());
    const std::vector<std::string> expected = {"releasePort DenseJacobian", "releasePort Band",
                                               "releasePort Diag", "releasePort Spgmr",
                                               "removeProvidesPort ODESolver"};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(solver.dense_port, nullptr);
    EXPECT_EQ(solver.band_port, nullptr);
    EXPECT_EQ(solver.diag_port, nullptr);
    EXPECT_EQ(solver.spgmr_port, nullptr);
    // No record keeps a port that went back.
    EXPECT_EQ(solver.f_data->port, nullptr);
    EXPECT_EQ(solver.jac_data->port, nullptr);
    EXPECT_EQ(services.totalOutstandingUses(), 0);
    EXPECT_TRUE(services.errors().empty());
  }
}

// The sanitizer build checks that nothing is left behind.
TEST(Destruction, FreesWhatIsStillHeldAndNothingTwice) {
  for (const char* ending :
       {"destroyed while set up", "destroyed after free", "destroyed after a refused setup"}) {
    SCOPED_TRACE(ending);
    Harness h;
    h.quiet_dense_problem(3);
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    if (std::string(ending) == "destroyed after a refused setup") {
      h.props().setProp("reltol", -1.0);
      EXPECT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), -1);
      continue;
    }
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    ASSERT_EQ(h.port->solve(0.5), 0);
    ASSERT_EQ(h.port->D_k(0.5, 1), 0);
    if (std::string(ending) == "destroyed after free") h.port->free();
  }
}

TEST(Destruction, PrintsNothingAndCallsNoFramework) {
  framework::InstanceServices services("solver");
  DenseProblem dense;
  auto* solver = new ProbedHalvane;
  solver->setServices(&services);
  services.connect("DenseJacobian", static_cast<DensePort*>(&dense));
  solver->get_PropObj()->setProp("N", 3);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(solver->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  const size_t calls = services.calls().size();
  const CapturedOutput output = capture_output([&] { delete solver; });
  EXPECT_EQ(output.out, "");
  EXPECT_EQ(output.err, "");
  EXPECT_EQ(services.calls().size(), calls);
}

}  // namespace
}  // namespace halvane_test
