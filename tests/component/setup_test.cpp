// Loading the defaults, and setup: where each property lands, which port is
// acquired, and how setup refuses what it cannot integrate.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "component/component_messages.h"
#include "bridge/start_time.h"
#include "harness.h"
#include "integrator/fault_injection.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace halvane_test {
namespace {

using namespace cvode_classic;

// Callers both read and write through the returned pointer: a value planted in the array before
// setup is found there, or found replaced, after solve. It stays null if the store fills nothing
// in. The length is dropped, so entries are picked with the integrator's own index constants.
long* iopt_of(PropObj& props) {
  long* iopt = nullptr;
  int length = 0;
  props.getProp("iopt", iopt, &length);
  return iopt;
}

TEST(Defaults, FirstGetPropObjLoadsEveryDefaultAndLaterCallsKeepTheDriversValues) {
  Harness h;
  PropObj* props = h.port->get_PropObj();
  ASSERT_EQ(props, h.solver->prop);
  EXPECT_EQ(h.solver->initialized, 1);
  // Choices that the parameter records spell as words are integer codes in the store: DENSE,
  // NORMAL and NONE read as 0, while BDF, NEWTON, SV and CLASSICAL_GS read as 1.
  const struct {
    const char* key;
    int value;
  } ints[] = {{"N", 9},       {"maxl", 0},       {"optIn", 1},         {"mupper", 1},
              {"mlower", 1},  {"PrintStats", 1}, {"UseDefaultJac", 1}, {"LinearSolver", 0},
              {"itask", 0},   {"lmm", 1},        {"iter", 1},          {"itol", 1},
              {"pretype", 0}, {"gs_type", 1}};
  for (const auto& row : ints) EXPECT_EQ(props->getProp(row.key), row.value) << row.key;
  const struct {
    const char* key;
    double value;
  } doubles[] = {{"t0", 0.0}, {"delta", 0.0}, {"reltol", 1e-8}, {"abstol", 1e-20}};
  for (const auto& row : doubles) {
    // Starting at -1.0, which no row expects, makes a getProp that leaves its output untouched
    // fail, even for the rows whose default is 0.0.
    double value = -1.0;
    props->getProp(row.key, value);
    EXPECT_EQ(value, row.value) << row.key;
  }
  // A non-null start serves the same purpose: the null expected below has to come from the store.
  FILE* errfp = stdout;
  props->getProp("errfp", errfp);
  EXPECT_EQ(errfp, nullptr);
  EXPECT_EQ(h.solver->unusable, 0);

  // If the next get_PropObj loaded the defaults a second time, N would be back at 9 instead of 4.
  props->setProp("N", 4);
  EXPECT_EQ(h.port->get_PropObj(), props);
  EXPECT_EQ(props->getProp("N"), 4);
}

TEST(Defaults, SetupWithTheDefaultsAcquiresTheDensePortAndUsesTheIntegratorsJacobian) {
  Harness h;
  DenseProblem* problem = h.connect("DenseJacobian", new DenseProblem);
  // Nine entries to match the default N. The tolerance 1e-10 differs from the scalar default
  // 1e-20, so the loop over abstol_v can tell the caller's array from the default.
  std::vector<double> y0 = ones(9), tol = filled(9, 1e-10);
  int f_user = 0, jac_user = 0;
  // No get_PropObj first: setup loads the defaults itself.
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), &f_user, &jac_user), 0);
  EXPECT_EQ(h.solver->initialized, 1);
  EXPECT_EQ(h.solver_services->getPortCalls("DenseJacobian"), 1);
  EXPECT_EQ(h.solver->dense_port, static_cast<DensePort*>(problem));
  EXPECT_EQ(h.solver->reltol, 1e-8);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(N_VData(h.solver->abstol_v)[i], 1e-10);
  // The one evaluation made while the integrator is created: at t0, on the initial values.
  ASSERT_EQ(problem->calls.size(), 1u);
  EXPECT_EQ(problem->calls[0].t, 0.0);
  EXPECT_EQ(problem->calls[0].N, 9);
  EXPECT_EQ(problem->calls[0].user_data, &f_user);

  ASSERT_EQ(h.port->solve(0.5), 0);
  // Newton iteration needs a Jacobian, yet the problem is not asked for one: UseDefaultJac is 1,
  // so the integrator approximates it from right-hand sides.
  EXPECT_EQ(problem->count("Dense_Jac"), 0);
  long* iopt = iopt_of(h.props());
  EXPECT_GT(iopt[NSETUPS], 0);    // Newton iteration
  EXPECT_GT(iopt[DENSE_LRW], 0);  // the dense solver reports under Newton only
  EXPECT_LE(iopt[QU], 5);         // BDF
  // This test runs on the defaults, so PrintStats is still 1 here. It goes off before free to keep
  // the final statistics out of the test output.
  h.props().setProp("PrintStats", 0);
  h.port->free();
}

TEST(Setup, FillsBothRecordsWithTheNarrowedPortForEveryLinearSolver) {
  struct Case {
    const char* word;
    int code;
  } cases[] = {{"DENSE", 0}, {"BAND", 1}, {"DIAG", 2}, {"SPGMR", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Harness h;
    // Held as a plain address because the four port types differ. Each problem is narrowed to its
    // port type before the conversion to void*, since a base part may sit at another address than
    // the whole object.
    void* expected = nullptr;
    switch (c.code) {
      case 0:
        expected = static_cast<DensePort*>(h.connect("DenseJacobian", new DenseProblem));
        break;
      case 1:
        expected = static_cast<BandPort*>(h.connect("Band", new BandProblem));
        break;
      case 2:
        expected = static_cast<DiagPort*>(h.connect("Diag", new DiagProblem));
        break;
      case 3:
        expected = static_cast<SpgmrPort*>(h.connect("Spgmr", new SpgmrProblem));
        break;
    }
    h.configure(3, c.word);
    h.props().setProp("PrintStats", 0);
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    int f_user = 0, jac_user = 0;
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), &f_user, &jac_user), 0);
    // Both records have to agree on port, size and code, whatever the solver. Only the user
    // pointer differs: the right-hand side gets f_user and the Jacobian side gets jac_user.
    for (const CallbackData* record : {h.solver->f_data, h.solver->jac_data}) {
      EXPECT_EQ(record->port, expected);
      EXPECT_EQ(record->N, 3);
      EXPECT_EQ(record->linear_solver, c.code);
    }
    EXPECT_EQ(h.solver->f_data->user_data, &f_user);
    EXPECT_EQ(h.solver->jac_data->user_data, &jac_user);
    // Of the four uses ports just the selected one is fetched. For BAND, code 1, the expected
    // counts are 0, 1, 0, 0 in code order.
    for (int code = 0; code < 4; ++code) {
      EXPECT_EQ(h.solver_services->getPortCalls(uses_port_of_code[code]), code == c.code ? 1 : 0);
    }
    EXPECT_EQ(h.port->solve(0.25), 0);
    EXPECT_EQ(h.solver->mem_allocated, 1);
  }
}

TEST(Setup, InitialTimeIsWhereTheFirstRightHandSideIsAskedFor) {
  Harness h;
  DiagProblem* problem = h.connect("Diag", new DiagProblem);
  h.configure(3, "DIAG");
  h.props().setProp("t0", 2.5);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  // Creating the integrator costs one right-hand side, so a single call is on record before solve.
  // Its time is t0, 2.5, and not the default 0.
  ASSERT_EQ(problem->calls.size(), 1u);
  EXPECT_EQ(problem->calls[0].t, 2.5);
  ASSERT_EQ(h.port->solve(3.0), 0);
  EXPECT_EQ(h.port->get_t(), 3.0);
  // Covers the call from setup as well as those from solve: no evaluation may lie before the
  // initial time.
  for (const PortCall& call : problem->calls) EXPECT_GE(call.t, 2.5);
  h.props().setProp("PrintStats", 0);
}

TEST(Setup, ScalarToleranceComesFromTheFirstValueOrStaysWhenNoneIsGiven) {
  Harness h;
  h.connect("DenseJacobian", new DenseProblem);
  h.configure(3, "DENSE");
  h.props().setProp("itol", std::string("SS"));
  h.props().setProp("PrintStats", 0);
  // Three different values show which one counts. With itol SS the first, 1e-6, lands in both the
  // abstol property and abstol_ss, while 5.0 and 7.0 are ignored.
  std::vector<double> y0 = ones(3), tol = {1e-6, 5.0, 7.0};
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  double abstol = 0.0;
  h.props().getProp("abstol", abstol);
  EXPECT_EQ(abstol, 1e-6);
  EXPECT_EQ(h.solver->abstol_ss, 1e-6);
  // With no tolerances passed, setup reads the property again. The result is 3e-7 from the store,
  // not the 1e-6 that the first setup left in abstol_ss.
  h.props().setProp("abstol", 3e-7);
  ASSERT_EQ(h.port->setup(y0.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(h.solver->abstol_ss, 3e-7);
}

TEST(Setup, VectorToleranceKeepsTheLastCopyWhenNoneIsGiven) {
  Harness h;
  h.quiet_dense_problem(3);
  std::vector<double> y0 = ones(3), tol = {1e-6, 2e-6, 3e-6};
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  // N does not change between the two setups, so the second keeps the same vector. A null
  // tolerance pointer then leaves its contents, 1e-6, 2e-6 and 3e-6, in place.
  N_Vector before = h.solver->abstol_v;
  ASSERT_EQ(h.port->setup(y0.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(h.solver->abstol_v, before);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(N_VData(h.solver->abstol_v)[i], tol[i]);
  double abstol = 0.0;
  h.props().getProp("abstol", abstol);
  // Vector mode does not write the scalar property, unlike SS mode, so it still holds its default.
  EXPECT_EQ(abstol, 1e-20);
}

// Without tolerances the first setup has nothing to copy: the integrator gets
// zeros, never what the fresh memory happened to hold, and so does y before
// the first solve.
TEST(Setup, NewVectorsStartAtZero) {
  Harness h;
  h.quiet_dense_problem(3);
  std::vector<double> y0 = ones(3);
  // The second pass sets up again after a solve and a free. Values from the first run must not
  // show through in the newly made vectors.
  for (bool after_free : {false, true}) {
    SCOPED_TRACE(after_free ? "after free" : "first setup");
    ASSERT_EQ(h.port->setup(y0.data(), nullptr, nullptr, nullptr), 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(N_VData(h.solver->abstol_v)[i], 0.0);
      EXPECT_EQ(h.port->get_result_by_index(i), 0.0);
    }
    // With absolute tolerances of zero the error weights rest on the relative part alone. That
    // works here because the initial values are not zero.
    EXPECT_EQ(h.port->solve(0.5), 0);
    h.port->free();
  }
}

TEST(Setup, OptionalInputsAreReadOnlyWhenOptInIsSet) {
  for (int opt_in : {1, 0}) {
    SCOPED_TRACE(opt_in);
    Harness h;
    h.quiet_dense_problem(3);
    h.props().setProp("optIn", opt_in);
    // A limit of two steps is far too few to reach 5.0. It makes solve stop early if the
    // integrator reads it, and has no effect if it does not.
    h.props().setProp("iopt", std::string("MXSTEP"), 2L);
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-10);
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    // With optIn 1 the limit holds: solve returns -3 and the integrator writes its reason to
    // standard output, as no error file is set. With optIn 0 solve returns 0 and prints nothing.
    std::string out = capture_output([&] { EXPECT_EQ(h.port->solve(5.0), opt_in ? -3 : 0); }).out;
    EXPECT_EQ(out.empty(), opt_in == 0);
    // The statistics land in the store's arrays whatever optIn holds.
    EXPECT_GT(iopt_of(h.props())[NST], 0);
  }
}

TEST(Setup, FunctionalIterationLeavesTheLinearSolverBlockAsItWas) {
  for (const char* iter : {"FUNCTIONAL", "NEWTON"}) {
    SCOPED_TRACE(iter);
    Harness h;
    h.connect("Diag", new DiagProblem);
    h.configure(3, "DIAG");
    h.props().setProp("PrintStats", 0);
    h.props().setProp("iter", std::string(iter));
    long* iopt = iopt_of(h.props());
    // -77 is a marker that no workspace size can equal. It has to be planted before setup, because
    // under NEWTON the linear solver writes its own figure over it.
    iopt[DIAG_LRW] = -77;
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    ASSERT_EQ(h.port->solve(0.5), 0);
    // Functional iteration solves no linear systems, so no linear solver is attached, the marker
    // survives and the setup count is 0. Under NEWTON both entries change.
    if (std::string(iter) == "FUNCTIONAL") {
      EXPECT_EQ(iopt[DIAG_LRW], -77);
      EXPECT_EQ(iopt[NSETUPS], 0);
    } else {
      EXPECT_NE(iopt[DIAG_LRW], -77);
      EXPECT_GT(iopt[NSETUPS], 0);
    }
  }
}

TEST(Setup, AdamsMayRiseAboveTheHighestBdfOrder) {
  // Indexed by the lmm code: entry 0 collects the highest Adams order, entry 1 the highest BDF
  // order.
  int highest[2] = {0, 0};
  for (int lmm : {0, 1}) {
    Harness h;
    h.connect("Diag", new DiagProblem);
    h.configure(3, "DIAG");
    h.props().setProp("PrintStats", 0);
    h.props().setProp("lmm", std::string(lmm ? "BDF" : "ADAMS"));
    h.props().setProp("iter", std::string("FUNCTIONAL"));
    h.props().setProp("optIn", 0);  // MAXORD 5 would hold Adams at 5
    // A very tight tolerance pushes the integrator towards high orders. One-step mode hands
    // control back after every step, so the loop can catch a peak that the last step alone might
    // not show.
    h.props().setProp("reltol", 1e-12);
    h.props().setProp("itask", std::string("ONE_STEP"));
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-14);
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    for (int step = 0; step < 200; ++step) {
      ASSERT_EQ(h.port->solve(1.0), 0);
      highest[lmm] = std::max<int>(highest[lmm], iopt_of(h.props())[QU]);
    }
  }
  // BDF in this integrator ends at order 5, so an order above 5 can come from Adams alone. That
  // shows the lmm word reached the integrator.
  EXPECT_GT(highest[0], 5);
  EXPECT_LE(highest[1], 5);
}

TEST(Setup, OneStepModeReturnsAfterEachStep) {
  Harness h;
  h.quiet_dense_problem(3);
  h.props().setProp("itask", std::string("ONE_STEP"));
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  ASSERT_EQ(h.port->solve(10.0), 0);
  // One step from 0 lands short of the target: the time lies strictly between 0 and 10, and the
  // step counter reads 1.
  EXPECT_GT(h.port->get_t(), 0.0);
  EXPECT_LT(h.port->get_t(), 10.0);
  EXPECT_EQ(iopt_of(h.props())[NST], 1);
}

TEST(Setup, ProblemJacobiansAreUsedOnlyWhenTheDefaultJacobianIsOff) {
  for (int use_default : {1, 0}) {
    SCOPED_TRACE(use_default);
    Harness h;
    // Both problems stay connected for the whole pass. Which port is acquired depends on the
    // LinearSolver property in force when setup runs.
    DenseProblem* dense = h.connect("DenseJacobian", new DenseProblem, "dense");
    BandProblem* band = h.connect("Band", new BandProblem, "band");
    h.props().setProp("PrintStats", 0);
    h.props().setProp("UseDefaultJac", use_default);
    std::vector<double> y0 = ones(4), tol = filled(4, 1e-8);
    int f_user = 0, jac_user = 0;

    h.configure(4, "DENSE");
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), &f_user, &jac_user), 0);
    ASSERT_EQ(h.port->solve(1.0), 0);
    // One expression serves both passes: with use_default 1 no call may be recorded, with 0 there
    // has to be at least one.
    EXPECT_EQ(dense->count("Dense_Jac") > 0, use_default == 0);
    for (const PortCall& call : dense->calls) {
      if (call.op != "Dense_Jac") continue;
      // The Jacobian callback gets the right-hand side's record as f_data, but the caller's
      // jac_user as user pointer. Mixing up the two records would fail one of these checks.
      EXPECT_EQ(call.f_data, h.solver->f_data);
      EXPECT_EQ(call.user_data, &jac_user);
      EXPECT_EQ(call.matrix_size, 4);
    }
    // The matrix arrives zeroed, so a problem may fill in its nonzero entries alone. The flag is
    // expected to be true even in the pass where the Jacobian is not called.
    EXPECT_TRUE(dense->jacobian_zero_on_entry);
    // Gives back the dense port and the integrator before the same component is set up again for
    // the band solver.
    h.port->free();

    h.configure(4, "BAND");
    // Unequal half-bandwidths, 2 above and 1 below the diagonal, so that passing them in the wrong
    // order would show.
    h.props().setProp("mupper", 2);
    h.props().setProp("mlower", 1);
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), &f_user, &jac_user), 0);
    ASSERT_EQ(h.port->solve(1.0), 0);
    EXPECT_EQ(band->count("Band_Jac") > 0, use_default == 0);
    for (const PortCall& call : band->calls) {
      if (call.op != "Band_Jac") continue;
      EXPECT_EQ(call.mupper, 2);
      EXPECT_EQ(call.mlower, 1);
      EXPECT_EQ(call.f_data, h.solver->f_data);
      EXPECT_EQ(call.user_data, &jac_user);
    }
    EXPECT_TRUE(band->jacobian_zero_on_entry);
    h.port->free();
  }
}

TEST(Setup, PreconditioningTypeDecidesWhichSideIsSolved) {
  struct Case {
    const char* pretype;
    bool left, right;
  } cases[] = {
      {"NONE", false, false}, {"LEFT", true, false}, {"RIGHT", false, true}, {"BOTH", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pretype);
    Harness h;
    SpgmrProblem* problem = h.connect("Spgmr", new SpgmrProblem);
    h.configure(4, "SPGMR");
    h.props().setProp("PrintStats", 0);
    h.props().setProp("pretype", std::string(c.pretype));
    std::vector<double> y0 = ones(4), tol = filled(4, 1e-8);
    int jac_user = 0;
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, &jac_user), 0);
    ASSERT_EQ(h.port->solve(1.0), 0);
    bool left = false, right = false;
    for (const PortCall& call : problem->calls) {
      // Only preconditioner solves carry the side: lr is 1 for left and 2 for right. BOTH must
      // produce the two values within one run, and NONE must produce no Psolve call at all.
      if (call.op != "Psolve") continue;
      left |= call.lr == 1;
      right |= call.lr == 2;
      EXPECT_EQ(call.user_data, &jac_user);
    }
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
    // The Precond count is checked just where a side is preconditioned; for NONE the test makes no
    // claim about it.
    if (c.left || c.right) {
      EXPECT_GT(problem->count("Precond"), 0);
    }
  }
}

// Runs SPGMR with one property changed and returns the statistics.
std::vector<long> spgmr_statistics(const char* key, double value, bool real) {
  Harness h;
  h.connect("Spgmr", new SpgmrProblem);
  h.configure(6, "SPGMR");
  h.props().setProp("PrintStats", 0);
  h.props().setProp("pretype", std::string("LEFT"));
  // The flag picks the setProp overload, because the store keeps integers and reals apart. maxl
  // goes in as an int, delta as a double.
  if (real) {
    h.props().setProp(key, value);
  } else {
    h.props().setProp(key, static_cast<int>(value));
  }
  std::vector<double> y0 = ones(6), tol = filled(6, 1e-10);
  // A failure is handed back as an empty vector, since the fatal gtest assertions can be used only
  // in functions that return void.
  if (h.port->setup(y0.data(), tol.data(), nullptr, nullptr) != 0) return {};
  if (h.port->solve(2.0) != 0) return {};
  long* iopt = iopt_of(h.props());
  // The entries are copied out because the array belongs to the store inside h, which ends with
  // this function.
  return std::vector<long>(iopt, iopt + OPT_SIZE);
}

TEST(Setup, KrylovDimensionAndToleranceFactorReachTheKrylovSolver) {
  // maxl 0 leaves the dimension to the integrator, which takes 5; the real
  // workspace grows with the dimension.
  const std::vector<long> unset = spgmr_statistics("maxl", 0, false);
  const std::vector<long> five = spgmr_statistics("maxl", 5, false);
  const std::vector<long> two = spgmr_statistics("maxl", 2, false);
  ASSERT_FALSE(unset.empty());
  ASSERT_FALSE(two.empty());
  EXPECT_EQ(unset[SPGMR_LRW], five[SPGMR_LRW]);
  EXPECT_LT(two[SPGMR_LRW], five[SPGMR_LRW]);
  // A tighter linear tolerance costs linear iterations.
  const std::vector<long> loose = spgmr_statistics("delta", 0.5, true);
  const std::vector<long> tight = spgmr_statistics("delta", 1e-6, true);
  ASSERT_FALSE(loose.empty());
  ASSERT_FALSE(tight.empty());
  EXPECT_GT(tight[SPGMR_NLI], loose[SPGMR_NLI]);
}

TEST(Setup, AGramSchmidtCodeTheKrylovSolverRefusesIsReportedOnTheErrorFile) {
  ScratchDirectory dir;
  for (int gs_type : {0, 1, 5}) {
    SCOPED_TRACE(gs_type);
    Harness h;
    h.connect("Spgmr", new SpgmrProblem);
    h.configure(3, "SPGMR");
    h.props().setProp("PrintStats", 0);
    // Each code gets a log of its own, so a message from one case cannot be taken for one from
    // another.
    const std::string log = dir.file("gs" + std::to_string(gs_type) + ".log");
    h.props().setProp("errfp", log);
    h.props().setProp("gs_type", gs_type);
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    // Setup returns 0 for code 5 as well. The refusal shows up in the log alone, which stays empty
    // for codes 0 and 1.
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    EXPECT_EQ(file_contents(log).empty(), gs_type != 5);
  }
}

TEST(Setup, NegativeRelativeToleranceIsRefusedByTheIntegratorOnItsErrorFile) {
  for (bool with_file : {true, false}) {
    SCOPED_TRACE(with_file ? "error file" : "no error file");
    ScratchDirectory dir;
    Harness h;
    h.quiet_dense_problem(3);
    if (with_file) h.props().setProp("errfp", dir.file("errors.log"));
    h.props().setProp("reltol", -1.0);
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    const CapturedOutput output = capture_output(
        [&] { EXPECT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), -1); });
    // Without an error file the integrator's reason goes to standard output.
    EXPECT_EQ(output.out.empty(), with_file);
    EXPECT_EQ(output.err, "");
    // In the pass without an error file nothing creates errors.log, and a file that does not exist
    // has to read as empty here.
    EXPECT_EQ(file_contents(dir.file("errors.log")).empty(), !with_file);
    EXPECT_EQ(h.solver->mem_allocated, 0);
    EXPECT_EQ(h.solver->cvode_mem, nullptr);
    // The integrator is created last, so its refusal leaves the vectors, the setup count and the
    // acquired port in place. The caller still has to call free to give the port back.
    EXPECT_EQ(h.solver->vectors_allocated, 1);
    EXPECT_EQ(h.solver->setup_count, 1);
    EXPECT_EQ(h.solver_services->outstandingUses("DenseJacobian"), 1);  // still held
    h.port->free();
    EXPECT_EQ(h.solver_services->outstandingUses("DenseJacobian"), 0);
  }
}

TEST(Setup, SecondSetupWithoutFreeReusesTheVectorsAndReplacesTheIntegrator) {
  Harness h;
  h.quiet_dense_problem(3);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  // The addresses are kept to show that the second setup reuses the same three vectors, which it
  // may do because N is still 3.
  N_Vector first_y0 = h.solver->y0, first_y = h.solver->y, first_tol = h.solver->abstol_v;
  ASSERT_EQ(h.port->solve(1.0), 0);
  // Starting from 2.0 instead of 1.0 gives the second run a different solution, so stale initial
  // values would show in the final comparison.
  std::vector<double> again = filled(3, 2.0);
  ASSERT_EQ(h.port->setup(again.data(), tol.data(), nullptr, nullptr), 0);
  EXPECT_EQ(h.solver->y0, first_y0);
  EXPECT_EQ(h.solver->y, first_y);
  EXPECT_EQ(h.solver->abstol_v, first_tol);
  EXPECT_EQ(h.solver->setup_count, 2);
  // The integrator took its copy of the new values; the component's copy is
  // given back, so it reads zeros until the next setup.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(N_VData(h.solver->y0)[i], 0.0);
  // The integrator starts afresh from the new initial values at t0: exactly
  // as a solver that was set up with them alone.
  ASSERT_EQ(h.port->solve(0.5), 0);
  // The earlier run had already reached 1.0. Arriving at 0.5 shows that the second setup went back
  // to t0.
  EXPECT_EQ(h.port->get_t(), 0.5);
  // The comparison is exact, without a tolerance. A step size, order or history carried over from
  // the first run could change the last digits.
  Harness fresh;
  fresh.quiet_dense_problem(3);
  ASSERT_EQ(fresh.port->setup(again.data(), tol.data(), nullptr, nullptr), 0);
  ASSERT_EQ(fresh.port->solve(0.5), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(h.port->get_result_by_index(i), fresh.port->get_result_by_index(i)) << i;
}

// --- setup refuses what it cannot integrate ---

TEST(SetupRefuses, NullInitialValuesBeforeChangingAnything) {
  Harness h;
  h.connect("DenseJacobian", new DenseProblem);
  h.configure(3, "DENSE");
  const CapturedOutput output =
      capture_output([&] { EXPECT_EQ(h.port->setup(nullptr, nullptr, nullptr, nullptr), -1); });
  // The literal pins the wording, and the line after it pins that the shared message constant
  // supplies it. Changing the text means changing both places.
  EXPECT_EQ(output.err, "No initial values given (a null pointer): the solver was not set up.\n");
  EXPECT_EQ(output.err, std::string(component::messages::kNullInitialValues) + "\n");
  EXPECT_EQ(output.out, "");
  // The null check comes before vectors, port and counter are touched, which is why the solver
  // from an earlier setup survives such a refusal.
  EXPECT_EQ(h.solver->setup_count, 0);
  EXPECT_EQ(h.solver->vectors_allocated, 0);
  EXPECT_EQ(h.solver_services->getPortCalls("DenseJacobian"), 0);

  // After a working setup, a refused one leaves it working.
  h.props().setProp("PrintStats", 0);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  capture_output([&] { EXPECT_EQ(h.port->setup(nullptr, tol.data(), nullptr, nullptr), -1); });
  EXPECT_EQ(h.port->solve(1.0), 0);
}

TEST(SetupRefuses, VectorsThatCannotBeCreated) {
  struct Case {
    const char* name;
    int N;
    // With 1, the first vector is made and the second fails; with 2, the third fails. Setup then
    // has to undo the part that succeeded.
    int allocations_before_failure;  // -1: no injected failure
    const char* line;
    bool values = true;  // false: a null pointer, as a driver has none for no equations
  } cases[] = {
      {"no equations", 0, -1,
       "Cannot create the state vectors for N = 0: the solver was not set up.\n"},
      // The size is the fault, not the pointer.
      {"no equations, no values", -2, -1,
       "Cannot create the state vectors for N = -2: the solver was not set up.\n", false},
      {"second vector", 3, 1,
       "Cannot create the state vectors for N = 3: the solver was not set up.\n"},
      {"third vector", 3, 2,
       "Cannot create the state vectors for N = 3: the solver was not set up.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.quiet_dense_problem(c.N);
    // Three entries whatever N the case uses, because the same arrays serve the working setup at
    // the end of the loop.
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    if (c.allocations_before_failure >= 0) {
      fault_injection::fail_allocation_after(c.allocations_before_failure);
    }
    const CapturedOutput output = capture_output([&] {
      EXPECT_EQ(h.port->setup(c.values ? y0.data() : nullptr, tol.data(), nullptr, nullptr), -1);
    });
    // The injection is switched off straight after the call, so that neither the later setup nor
    // the next case runs into it.
    fault_injection::fail_allocation_after(-1);
    EXPECT_EQ(output.err, c.line);
    EXPECT_EQ(output.out, "");
    // No pointer may remain, not even to the one or two vectors made before the failure. Otherwise
    // a later setup could take a half-built set for a usable one.
    EXPECT_EQ(h.solver->vectors_allocated, 0);
    EXPECT_EQ(h.solver->y0, nullptr);
    EXPECT_EQ(h.solver->y, nullptr);
    EXPECT_EQ(h.solver->abstol_v, nullptr);
    EXPECT_EQ(h.solver->mem_allocated, 0);
    // This refusal is not final: the component stays usable, and the port was not fetched, since
    // the vectors come first.
    EXPECT_EQ(h.solver->unusable, 0);
    EXPECT_EQ(h.solver_services->getPortCalls("DenseJacobian"), 0);
    // Once vectors can be had, setup works.
    h.props().setProp("N", 3);
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    EXPECT_EQ(h.port->solve(0.5), 0);
  }
}

TEST(SetupRefuses, LinearSolverCodeOutsideTheTable) {
  struct Case {
    const char* name;
    // Words are matched with their case. "band" is not BAND, so the store ends up with code -1,
    // the number the expected line quotes.
    int code;  // stored directly, unless `word` is given
    const char* word;
    const char* line;
  } cases[] = {
      {"rejected word", 0, "band",
       "Linear solver code -1 is not one of "
       "0 DENSE, 1 BAND, 2 DIAG, 3 SPGMR, 4 SPBCGS, 5 SPTFQMR, 6 SPFGMR, 7 PCG, 8 KLU: the solver "
       "was not "
       "set up.\n"},
      {"code stored directly", 99, nullptr,
       "Linear solver code 99 is not one of "
       "0 DENSE, 1 BAND, 2 DIAG, 3 SPGMR, 4 SPBCGS, 5 SPTFQMR, 6 SPFGMR, 7 PCG, 8 KLU: the solver "
       "was not "
       "set up.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.quiet_dense_problem(3);
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    // An integrator from an earlier setup does not outlive the refusal.
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    if (c.word != nullptr) {
      // Swallows whatever the store prints when it rejects the word, so that the capture around
      // setup holds setup's own line alone.
      capture_output([&] { h.props().setProp("LinearSolver", std::string(c.word)); });
    } else {
      // The integer overload stores 99 as it is, which leaves the range check to setup.
      h.props().setProp("LinearSolver", c.code);
    }
    const CapturedOutput output = capture_output(
        [&] { EXPECT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), -1); });
    EXPECT_EQ(output.err, c.line);
    EXPECT_EQ(output.out, "");
    // Unlike a null pointer for the initial values, a bad code costs the caller the integrator
    // from the earlier setup, so solve returns -1 below.
    EXPECT_EQ(h.solver->mem_allocated, 0);
    EXPECT_EQ(h.solver->cvode_mem, nullptr);
    // The single fetch is the one from the first setup. The refused one acquires nothing more, and
    // free then leaves no use outstanding.
    EXPECT_EQ(h.solver_services->getPortCalls("DenseJacobian"), 1);
    EXPECT_EQ(h.solver->unusable, 0);
    capture_output([&] { EXPECT_EQ(h.port->solve(1.0), -1); });
    h.port->free();
    EXPECT_EQ(h.solver_services->totalOutstandingUses(), 0);
  }
}

TEST(SetupRefuses, ChangedSizeWithoutFreeMakesNewVectorsAndDropsTheDerivative) {
  Harness h;
  h.quiet_dense_problem(3);
  std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
  ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
  ASSERT_EQ(h.port->solve(0.5), 0);
  // Creates the derivative vector at length 3. It would be too short once N is 6.
  ASSERT_EQ(h.port->D_k(0.5, 1), 0);
  h.props().setProp("N", 6);
  std::vector<double> bigger = ones(6), bigger_tol = filled(6, 1e-8);
  ASSERT_EQ(h.port->setup(bigger.data(), bigger_tol.data(), nullptr, nullptr), 0);
  EXPECT_EQ(N_VLength(h.solver->y0), 6);
  EXPECT_EQ(N_VLength(h.solver->y), 6);
  EXPECT_EQ(N_VLength(h.solver->abstol_v), 6);
  // The derivative is dropped, not resized; the next D_k makes it again with the new length, as
  // the last check shows.
  EXPECT_EQ(h.solver->dky, nullptr);
  ASSERT_EQ(h.port->solve(0.5), 0);
  double* values = nullptr;
  int length = 0;
  h.port->get_result(values, length);
  EXPECT_EQ(length, 6);
  ASSERT_EQ(h.port->D_k(0.5, 1), 0);
  h.port->get_dky(values, length);
  EXPECT_EQ(length, 6);
}

// --- a problem port that throws ---

TEST(ProblemFault, ExceptionFromTheRightHandSidePassesThroughSetupAndSolve) {
  for (bool in_setup : {true, false}) {
    SCOPED_TRACE(in_setup ? "setup" : "solve");
    Harness h;
    DenseProblem* problem = h.connect("DenseJacobian", new DenseProblem);
    h.configure(3, "DENSE");
    h.props().setProp("PrintStats", 0);
    std::vector<double> y0 = ones(3), tol = filled(3, 1e-8);
    // Creating the integrator makes one evaluation, so a limit of 1 is hit inside setup. A limit
    // of 5 lets setup finish and is hit during solve.
    problem->throw_after_rhs_calls = in_setup ? 1 : 5;
    if (in_setup) {
      EXPECT_THROW(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), std::runtime_error);
      // An exception during creation leaves no integrator behind, while one thrown out of solve
      // leaves the existing integrator allocated. In both cases the port stays held until free.
      EXPECT_EQ(h.solver->mem_allocated, 0);
      EXPECT_EQ(h.solver->cvode_mem, nullptr);
    } else {
      ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
      EXPECT_THROW(h.port->solve(1.0), std::runtime_error);
      EXPECT_EQ(h.solver->mem_allocated, 1);
    }
    EXPECT_EQ(h.solver_services->outstandingUses("DenseJacobian"), 1);
    h.port->free();
    EXPECT_EQ(h.solver_services->outstandingUses("DenseJacobian"), 0);
    // The limit is not reset before this, so the second run also relies on the problem throwing
    // just once.
    ASSERT_EQ(h.port->setup(y0.data(), tol.data(), nullptr, nullptr), 0);
    EXPECT_EQ(h.port->solve(1.0), 0);
    EXPECT_EQ(h.port->get_t(), 1.0);
  }
}

}  // namespace
}  // namespace halvane_test
