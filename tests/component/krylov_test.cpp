// The Krylov solvers besides SPGMR through the ports: SPGMR's problem port and
// preconditioner, their statistics blocks, and the problem's own
// Jacobian-times-vector through the optional "JacTimes" port.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "component/component_messages.h"
#include "harness.h"
#include "integrator/messages.h"
#include "ports/CvodeJacTimesPort.h"
#include "ports/JacTimesPort.h"
#include "ports/linear_solver_names.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace halvane_test {
namespace {

// SPGMR's test problem with J v = A v; provides "problem" and "jtimes".
class ProductProblem : public SpgmrProblem, public virtual JacTimesPort {
 public:
  void setServices(neo::cca::Services* services) override {
    SpgmrProblem::setServices(services);
    services->addProvidesPort(static_cast<JacTimesPort*>(this), "jtimes", "JacTimesPort");
  }
  int Jtimes(int N, cca_vec* v, cca_vec* Jv, double, cca_vec*, cca_vec*, void* jac_data,
             cca_vec*) override {
    ++jtimes_calls;
    seen_jac_data = jac_data;
    apply(N, v, Jv);
    return 0;
  }
  int jtimes_calls = 0;
  void* seen_jac_data = nullptr;
};

constexpr int kN = 6;
// Agreement to a hundred times the tolerances the runs are given.
constexpr double kAgree = 1e-6, kAgreeAbs = 1e-8;

// Solves to t = 1 with `word` and returns the solution.
std::vector<double> solve_with(Harness& h, const std::string& word, int* jac_user = nullptr) {
  h.configure(kN, word.c_str());
  h.props().setProp("PrintStats", 0);
  h.props().setProp("pretype", std::string("LEFT"));
  h.props().setProp("reltol", 1e-8);
  std::vector<double> y0 = ones(kN), tol = filled(kN, 1e-10);
  EXPECT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, jac_user), 0);
  EXPECT_EQ(h.port->solve(1.0), 0);
  double* y = nullptr;
  int n = 0;
  h.port->get_result(y, n);
  return std::vector<double>(y, y + n);
}

std::vector<double> dense_solution() {
  Harness h;
  h.connect_problem_for("DENSE");
  return solve_with(h, "DENSE");
}

// Every Krylov method, and those beside SPGMR that came with its port.
const std::vector<const char*> all_krylov_words = linear_solvers::Rows::words_where(
    [](auto row) { return linear_solvers::is_krylov<decltype(row)>; });
const std::vector<const char*> krylov_words = linear_solvers::Rows::words_where([](auto row) {
  return linear_solvers::is_krylov<decltype(row)> &&
         decltype(row)::code != linear_solvers::Spgmr::code;
});

TEST(Krylov, EachNewWordSolvesThroughSpgmrsPortAndAgreesWithDense) {
  const std::vector<double> reference = dense_solution();
  for (const char* word : krylov_words) {
    SCOPED_TRACE(word);
    Harness h;
    RecordingProblem* problem = h.connect_problem_for(word);
    const std::vector<double> y = solve_with(h, word);
    for (int i = 0; i < kN; ++i)
      EXPECT_NEAR(y[i], reference[i], kAgree * std::fabs(reference[i]) + kAgreeAbs);
    EXPECT_GT(problem->count("Psolve"), 0);
    EXPECT_EQ(h.solver_services->getPortCalls("Spgmr"), 1);
  }
}

TEST(Krylov, SetServicesDeclaresTheSpgmrPortOnceForEveryKrylovRow) {
  Harness h;
  int spgmr = 0;
  for (const std::string& call : h.solver_services->calls()) {
    if (call.rfind("registerUsesPort", 0) == 0) {
      spgmr += call == "registerUsesPort Spgmr SpgmrPort";
      EXPECT_NE(call, "registerUsesPort JacTimes JacTimesPort");
    }
  }
  EXPECT_EQ(spgmr, 1);
}

TEST(Krylov, ErrorStatisticsPrintEachSolversBlockAtSpgmrsPositions) {
  Harness h;
  h.connect_problem_for("SPBCGS");
  solve_with(h, "SPBCGS");
  long* iopt = nullptr;
  int length = 0;
  h.props().getProp("iopt", iopt, &length);
  const CapturedOutput out = capture_output([&] { h.solver->PrintErrorStats(); });
  char block[400];
  std::snprintf(block, sizeof block,
                "\nSpbcgs Statistics.. \n\nSPBCGS_NPE = %ld\nSPBCGS_NLI = %ld\nSPBCGS_NPS = %ld\n"
                "SPBCGS_NCFL = %ld\nSPBCGS_LRW = %ld\nSPBCGS_LIW = %ld\n",
                iopt[13], iopt[14], iopt[15], iopt[16], iopt[17], iopt[18]);
  EXPECT_NE(out.out.find(block), std::string::npos) << out.out;
  EXPECT_GT(iopt[14], 0);
}

TEST(Krylov, TheFinalStatisticsEndWithTheKrylovLine) {
  Harness h;
  h.connect_problem_for("SPTFQMR");
  solve_with(h, "SPTFQMR");
  const CapturedOutput out = capture_output([&] { h.solver->PrintFinalStats(); });
  EXPECT_NE(out.out.find("\nnpe = "), std::string::npos) << out.out;
  EXPECT_EQ(out.out.find("nje"), std::string::npos) << out.out;
}

class JacTimesRun : public ::testing::Test {
 protected:
  JacTimesRun() {
    problem = h.connect("Spgmr", new ProductProblem);
    jac_times = dynamic_cast<CvodeJacTimesPort*>(h.port);
  }
  bool connect_jtimes() {
    std::string error;
    const bool ok = h.framework.connect("solver", "JacTimes", "problem", "jtimes", error);
    if (!ok) ADD_FAILURE() << error;
    return ok;
  }
  Harness h;
  ProductProblem* problem = nullptr;
  CvodeJacTimesPort* jac_times = nullptr;
  int jac_user = 0;
};

TEST_F(JacTimesRun, TheProblemsProductReplacesDifferenceQuotients) {
  const std::vector<double> reference = dense_solution();
  ASSERT_NE(jac_times, nullptr);
  EXPECT_EQ(jac_times->use_jac_times(), 0);
  ASSERT_TRUE(connect_jtimes());
  for (const char* word : all_krylov_words) {
    SCOPED_TRACE(word);
    problem->jtimes_calls = 0;
    problem->calls.clear();
    const std::vector<double> y = solve_with(h, word, &jac_user);
    for (int i = 0; i < kN; ++i)
      EXPECT_NEAR(y[i], reference[i], kAgree * std::fabs(reference[i]) + kAgreeAbs);
    EXPECT_GT(problem->jtimes_calls, 0);
    EXPECT_EQ(problem->seen_jac_data, &jac_user);
    // Every evaluation of f is counted, and none is spent on products.
    long* iopt = nullptr;
    int length = 0;
    h.props().getProp("iopt", iopt, &length);
    EXPECT_EQ(problem->count("f"), iopt[4]);
    Harness quotients;
    quotients.connect_problem_for(word);
    solve_with(quotients, word);
    long* dq_iopt = nullptr;
    quotients.props().getProp("iopt", dq_iopt, &length);
    EXPECT_LT(iopt[4], dq_iopt[4]);
  }
  h.port->free();
  EXPECT_EQ(h.solver_services->outstandingUses("JacTimes"), 0);
  EXPECT_EQ(h.solver_services->getPortCalls("JacTimes"), 5);
}

TEST_F(JacTimesRun, TurnedOffInTheStoreTheDifferenceQuotientsReturn) {
  jac_times->use_jac_times();
  h.props().setProp("UseJacTimes", 0);
  solve_with(h, "SPGMR");
  EXPECT_EQ(problem->jtimes_calls, 0);
  EXPECT_EQ(h.solver_services->getPortCalls("JacTimes"), 0);
}

TEST_F(JacTimesRun, WithoutAConnectionSetupRefusesWithItsLine) {
  jac_times->use_jac_times();
  h.configure(kN, "SPGMR");
  std::vector<double> y0 = ones(kN), tol = filled(kN, 1e-10);
  const CapturedOutput out = capture_output(
      [&] { EXPECT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), -1); });
  const std::string own = std::string(component::messages::kJacTimesPortMissing) + "\n";
  ASSERT_GE(out.err.size(), own.size());
  EXPECT_EQ(out.err.substr(out.err.size() - own.size()), own);
  EXPECT_EQ(h.solver->cvode_mem, nullptr);
}

TEST_F(JacTimesRun, WithADirectSolverSetupRefusesWithTheIntegratorsLine) {
  ScratchDirectory scratch;
  const std::string errfile = scratch.path() + "/errors";
  jac_times->use_jac_times();
  ASSERT_TRUE(connect_jtimes());
  h.connect("DenseJacobian", new DenseProblem, "dense");
  h.configure(kN, "DENSE");
  h.props().setProp("errfp", errfile);
  std::vector<double> y0 = ones(kN), tol = filled(kN, 1e-10);
  EXPECT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), -1);
  EXPECT_EQ(h.solver->cvode_mem, nullptr);
  EXPECT_EQ(file_contents(errfile), std::string(cvode_classic::messages::kJacTimesNoKrylov) + "\n");
}

}  // namespace
}  // namespace halvane_test
