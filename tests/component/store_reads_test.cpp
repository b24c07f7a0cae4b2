// What the component asks of its property store, and in which order: the rows
// init writes, the reads of setup, the solver-specific reads, and those of
// solve, D_k, free and the reports. A logging store stands in for the
// component's own and hands every call on to it.
#include <gtest/gtest.h>

#include <sstream>

#include "harness.h"
#include "support/captured_output.h"

namespace halvane_test {
namespace {

// Logs each call as "<operation> <key> [<value>]" and forwards it.
class LoggingStore : public PropObj {
 public:
  explicit LoggingStore(PropObj& inner) : inner(inner) {}
  std::vector<std::string> log;

  int setProp(std::string key, std::string value) override {
    note("set word " + key + " " + value);
    return inner.setProp(key, value);
  }
  int setProp(std::string key, int value) override {
    note("set int " + key + " " + std::to_string(value));
    return inner.setProp(key, value);
  }
  int setProp(std::string key, double value) override {
    std::ostringstream text;
    text << value;
    note("set real " + key + " " + text.str());
    return inner.setProp(key, value);
  }
  int setProp(std::string key, std::string index, long value) override {
    note("set indexed long " + key + " " + index);
    return inner.setProp(key, index, value);
  }
  int setProp(std::string key, std::string index, double value) override {
    note("set indexed real " + key + " " + index);
    return inner.setProp(key, index, value);
  }
  int getProp(std::string key) override {
    note("get int " + key);
    return inner.getProp(key);
  }
  int getProp(std::string key, int& value) override {
    note("get int& " + key);
    return inner.getProp(key, value);
  }
  int getProp(std::string key, double& value) override {
    note("get real " + key);
    return inner.getProp(key, value);
  }
  int getProp(std::string key, FILE*& file) override {
    note("get file " + key);
    return inner.getProp(key, file);
  }
  int getProp(std::string key, long*& array, int* length) override {
    note("get long array " + key);
    return inner.getProp(key, array, length);
  }
  int getProp(std::string key, double*& array, int* length) override {
    note("get real array " + key);
    return inner.getProp(key, array, length);
  }

  // The log since the last call, which empties it.
  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(log);
    return taken;
  }

 private:
  void note(std::string entry) { log.push_back(std::move(entry)); }
  PropObj& inner;
};

// A harness whose solver talks to a logging store for as long as it lives.
class LoggedHarness : public Harness {
 public:
  LoggedHarness() : own(solver->prop), store(*own) { solver->prop = &store; }
  ~LoggedHarness() { solver->prop = own; }
  PropObj* own;  // the component's store, given back before it is destroyed
  LoggingStore store;
};

const std::vector<std::string> init_rows = {
    "set int N 9",
    "set real t0 0",
    "set real delta 0",
    "set int maxl 0",
    "set int optIn 1",
    "set int mupper 1",
    "set int mlower 1",
    "set int PrintStats 1",
    "set int UseDefaultJac 1",
    "set word LinearSolver DENSE",
    "set word itask NORMAL",
    "set word lmm BDF",
    "set word iter NEWTON",
    "set word itol SV",
    "set word pretype NONE",
    "set word gs_type CLASSICAL_GS",
    "set word errfp ",
    "set real reltol 1e-08",
    "set real abstol 1e-20",
};

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(StoreReads, InitWritesTheNineteenRowsInOrderOnceOnly) {
  LoggedHarness h;
  h.port->get_PropObj();
  EXPECT_EQ(h.store.take(), init_rows);
  h.port->get_PropObj();
  EXPECT_TRUE(h.store.take().empty());
}

// The reads of a first setup, in order, before the linear solver's own.
std::vector<std::string> setup_reads(bool scalar_tolerance, bool tolerances_given) {
  std::vector<std::string> reads = {
      "get int N",  // allocate
      "get int N",  // set_initial
  };
  if (tolerances_given) {
    reads.insert(reads.end(), {"get int N", "get int itol"});
    if (scalar_tolerance) reads.push_back("set real abstol 1e-06");
  }
  reads.insert(reads.end(), {"get real t0", "get int itol", "get file errfp",
                             "get int UseDefaultJac", "get int N", "get int LinearSolver",
                             "get real reltol", "get long array iopt", "get real array ropt"});
  if (scalar_tolerance) reads.push_back("get real abstol");
  reads.insert(reads.end(), {"get int optIn", "get int iter", "get int lmm"});
  return reads;
}

TEST(StoreReads, SetupReadsInOrderThenWhatItsLinearSolverNeeds) {
  struct Case {
    const char* word;
    std::vector<std::string> solver_reads;
  } cases[] = {
      {"DENSE", {"get int LinearAlgebra"}},
      {"BAND", {"get int LinearAlgebra", "get int mlower", "get int mupper"}},
      {"DIAG", {}},
      {"SPGMR", {"get real delta", "get int maxl", "get int gs_type", "get int pretype"}},
  };
  for (const Case& c : cases) {
    for (bool scalar : {false, true}) {
      for (bool given : {true, false}) {
        SCOPED_TRACE(std::string(c.word) + (scalar ? " SS" : " SV") +
                     (given ? " with tolerances" : " without"));
        LoggedHarness h;
        h.connect_problem_for(c.word);
        h.configure(3, c.word);
        h.props().setProp("itol", std::string(scalar ? "SS" : "SV"));
        std::vector<double> y0 = ones(3), tol = filled(3, 1e-6);
        h.store.take();
        ASSERT_EQ(h.port->setup(y0.data(), given ? tol.data() : nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(h.store.take(), joined({setup_reads(scalar, given), c.solver_reads}));
      }
    }
  }
}

TEST(StoreReads, SetupAsTheFirstCallLoadsTheDefaultsBeforeItReads) {
  LoggedHarness h;
  h.connect("DenseJacobian", new DenseProblem);
  h.solver->parameters.N->value = 3;
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-6);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  std::vector<std::string> rows = init_rows;
  rows[0] = "set int N 3";
  EXPECT_EQ(h.store.take(), joined({rows, setup_reads(false, true), {"get int LinearAlgebra"}}));
  // Nothing is loaded again by later calls: the driver's values stand.
  h.store.log.clear();
  h.own->setProp("PrintStats", 0);
  h.port->free();
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  EXPECT_EQ(h.store.take(),
            joined({{"get int PrintStats"}, setup_reads(false, true), {"get int LinearAlgebra"}}));
}

TEST(StoreReads, SolveDerivativeAndFreeReadOnlyWhatTheyNeed) {
  LoggedHarness h;
  h.connect("DenseJacobian", new DenseProblem);
  h.configure(3, "DENSE");
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  h.store.take();

  ASSERT_EQ(h.port->solve(0.5), 0);
  ASSERT_EQ(h.port->solve(0.5, 1.5), 0);
  EXPECT_EQ(h.store.take(), (std::vector<std::string>{"get int itask", "get int itask"}));

  // Only the first D_k makes the vector, with the current N.
  ASSERT_EQ(h.port->D_k(1.0, 1), 0);
  ASSERT_EQ(h.port->D_k(1.0, 0), 0);
  EXPECT_EQ(h.store.take(), std::vector<std::string>{"get int N"});

  // The getters read no property.
  double* values = nullptr;
  int length = 0;
  h.port->get_result(values, length);
  h.port->get_dky(values, length);
  h.port->get_result_by_index(0);
  h.port->get_dky_by_index(0);
  h.port->get_max();
  h.port->get_t();
  EXPECT_TRUE(h.store.take().empty());

  // A failure prints the error statistics, which read the code and the arrays.
  const std::vector<std::string> report = {"get int LinearSolver", "get long array iopt",
                                           "get real array ropt"};
  capture_output([&] { EXPECT_EQ(h.port->D_k(1.0, 9), -1); });
  h.own->setProp("itask", 7);
  capture_output([&] { EXPECT_NE(h.port->solve(2.0), 0); });
  EXPECT_EQ(h.store.take(), joined({{"get int itask"}, report}));

  capture_output([&] { h.port->free(); });
  EXPECT_EQ(h.store.take(), joined({{"get int PrintStats"}, report}));
  h.own->setProp("PrintStats", 0);
  h.port->free();
  EXPECT_EQ(h.store.take(), std::vector<std::string>{"get int PrintStats"});
}

}  // namespace
}  // namespace halvane_test
