// The solver with its state spread over the ranks of MPI_COMM_WORLD, against
// the same problem integrated whole on one rank; the refusals of a
// distributed setup; a failure on one rank reaching every rank. Every rank
// runs every test, and every collective call is made on every rank, so that a
// failing expectation never leaves a rank waiting.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assembly.h"
#include "component/component_messages.h"
#include "integrator/fault_injection.h"
#include "integrator/messages.h"
#include "ports/CvodeEventPort.h"
#include "ports/CvodeRootPort.h"
#include "ports/linear_solver_names.h"
#include "support/captured_output.h"

namespace halvane_test {
namespace {

constexpr int kCells = 25;  // split unevenly over 2 and 4 ranks

struct Split {
  int first = 0;
  int count = 0;
  Split() { share_of(kCells, world_rank(), world_size(), first, count); }
};

class DistributedAgreement : public testing::TestWithParam<const char*> {};

TEST_P(DistributedAgreement, EachRanksSliceIsTheWholeRunsSlice) {
  const Split split;
  Assembly whole(0, kCells, false);
  Assembly part(split.first, split.count, true);
  ASSERT_EQ(whole.setup(GetParam()), 0);
  ASSERT_EQ(part.setup(GetParam()), 0);
  for (double tout : {0.01, 0.1, 1.0}) {
    ASSERT_EQ(whole.solver->solve(tout), 0);
    ASSERT_EQ(part.solver->solve(tout), 0);
    const std::vector<double> all = whole.result();
    const std::vector<double> mine = part.result();
    ASSERT_EQ(mine.size(), static_cast<size_t>(2 * split.count));
    for (size_t i = 0; i < mine.size(); ++i) {
      const double expected = all[2 * split.first + i];
      // The ranks sum their norms in another order than one rank: the step
      // sequences part, and the two runs agree to the global error, not bit for bit.
      EXPECT_NEAR(mine[i], expected, 2.0e-5 * std::fabs(expected) + 1.0e-8)
          << "t " << tout << ", element " << 2 * split.first + i;
    }
    // The max norm is the whole state's.
    EXPECT_NEAR(part.solver->get_max(), whole.solver->get_max(), 2.0e-5 * whole.solver->get_max());
  }
  // The views showed this rank's slice, and nothing else.
  EXPECT_EQ(part.problem->smallest_view, 2 * split.count);
  EXPECT_EQ(part.problem->largest_view, 2 * split.count);
  part.solver->free();
  EXPECT_EQ(part.mpi->outstanding(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachDistributedSolver, DistributedAgreement,
                         testing::ValuesIn(linear_solvers::Rows::words_where([](auto row) {
                           return decltype(row)::distributed;
                         })));

TEST(Distributed, ARestartFromEachRanksNewShareAgreesWithTheSerialRestart) {
  const Split split;
  Assembly whole(0, kCells, false);
  Assembly part(split.first, split.count, true);
  ASSERT_EQ(whole.setup(linear_solvers::Spgmr::word), 0);
  ASSERT_EQ(part.setup(linear_solvers::Spgmr::word), 0);
  ASSERT_EQ(whole.solver->solve(0.1), 0);
  ASSERT_EQ(part.solver->solve(0.1), 0);
  // Half of every concentration, as a dose taken away: each rank hands its share.
  std::vector<double> all = whole.result();
  std::vector<double> mine = part.result();
  for (double& value : all) value *= 0.5;
  for (double& value : mine) value *= 0.5;
  ASSERT_EQ(dynamic_cast<CvodeEventPort&>(*whole.solver).restart(0.1, all.data()), 0);
  ASSERT_EQ(dynamic_cast<CvodeEventPort&>(*part.solver).restart(0.1, mine.data()), 0);
  EXPECT_EQ(part.result(), mine);
  ASSERT_EQ(whole.solver->solve(1.0), 0);
  ASSERT_EQ(part.solver->solve(1.0), 0);
  all = whole.result();
  mine = part.result();
  ASSERT_EQ(mine.size(), static_cast<size_t>(2 * split.count));
  for (size_t i = 0; i < mine.size(); ++i) {
    const double expected = all[2 * split.first + i];
    EXPECT_NEAR(mine[i], expected, 2.0e-5 * std::fabs(expected) + 1.0e-8)
        << "element " << 2 * split.first + i;
  }
  part.solver->free();
  EXPECT_EQ(part.mpi->outstanding(), 0);
}

TEST(Distributed, TheCommunicatorIsHeldFromSetupToFree) {
  const Split split;
  Assembly part(split.first, split.count, true);
  EXPECT_EQ(part.mpi->outstanding(), 0);
  ASSERT_EQ(part.setup(linear_solvers::Spgmr::word), 0);
  EXPECT_EQ(part.mpi->outstanding(), 1);
  part.solver->free();
  EXPECT_EQ(part.mpi->outstanding(), 0);
  // A second setup takes it again.
  ASSERT_EQ(part.setup(linear_solvers::Diag::word), 0);
  EXPECT_EQ(part.mpi->outstanding(), 1);
  part.solver->free();
  EXPECT_EQ(part.mpi->outstanding(), 0);
}

TEST(Distributed, TheMpiServicePortIsDeclaredOnlyWhenAskedFor) {
  Assembly serial(0, 1, false);
  EXPECT_FALSE(serial.solver_services->hasUsesPort("MPIService"));
  const Split split;
  Assembly part(split.first, split.count, true);
  EXPECT_TRUE(part.solver_services->hasUsesPort("MPIService"));
}

TEST(Distributed, TheFinalStatisticsComeFromRankZeroOnly) {
  const Split split;
  Assembly part(split.first, split.count, true);
  ASSERT_EQ(part.setup(linear_solvers::Spgmr::word), 0);
  ASSERT_EQ(part.solver->solve(1.0), 0);
  part.props().setProp("PrintStats", 1);
  const CapturedOutput out = capture_output([&] { part.solver->free(); });
  if (world_rank() == 0) {
    EXPECT_EQ(out.out.rfind("\nFinal Statistics.. \n", 0), 0u) << out.out;
  } else {
    EXPECT_EQ(out.out, "");
  }
  EXPECT_EQ(out.err, "");
}

struct Refusal {
  const char* word;
  const char* line;
};

class DistributedRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(DistributedRefusal, OneLineFromRankZeroAndEveryRankRefuses) {
  const Split split;
  Assembly part(split.first, split.count, true);
  int result = 0;
  const CapturedOutput out = capture_output([&] { result = part.setup(GetParam().word); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out.err, world_rank() == 0 ? std::string(GetParam().line) + "\n" : "");
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(part.mpi->outstanding(), 1);  // until free
  part.solver->free();
  EXPECT_EQ(part.mpi->outstanding(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    WholeMatrixSolvers, DistributedRefusal,
    testing::Values(Refusal{linear_solvers::Dense::word,
                            "DENSE works on the whole matrix on one rank and cannot take a state "
                            "spread over MPI ranks: the solver was not set up."},
                    Refusal{linear_solvers::Band::word,
                            "BAND works on the whole matrix on one rank and cannot take a state "
                            "spread over MPI ranks: the solver was not set up."},
                    Refusal{linear_solvers::Klu::word,
                            "KLU works on the whole matrix on one rank and cannot take a state "
                            "spread over MPI ranks: the solver was not set up."}));

TEST(Distributed, RanksThatDisagreeOnTheConfigurationAllRefuse) {
  if (world_size() < 2) GTEST_SKIP() << "needs two ranks";
  const Split split;
  Assembly part(split.first, split.count, true);
  int result = 0;
  const double reltol = world_rank() == 1 ? 1.0e-5 : 1.0e-6;
  const CapturedOutput out =
      capture_output([&] { result = part.setup(linear_solvers::Spgmr::word, reltol); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out.err, world_rank() == 0 ? "The ranks disagree on \"reltol\" (1e-06 on one, 1e-05 "
                                         "on another): the solver was not set up.\n"
                                       : "");
}

TEST(Distributed, ARankWithoutEquationsMakesEveryRankRefuse) {
  const Split split;
  const bool last = world_rank() == world_size() - 1;
  Assembly part(split.first, split.count, true);
  int result = 0;
  const CapturedOutput out = capture_output([&] {
    part.setup(linear_solvers::Diag::word);  // made once, so that the store holds the rest
    part.props().setProp("N", last ? 0 : part.problem->N());
    std::vector<double> y0(part.problem->N() + 1, 1.0);
    result = part.solver->setup(y0.data(), nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(result, -1);
  const std::string line = "Rank " + std::to_string(world_size() - 1) +
                           " has N below 1; every rank needs at least one equation: the solver "
                           "was not set up.\n";
  EXPECT_EQ(out.err, world_rank() == 0 ? line : "");
}

// A setup that fails on the last rank alone, before or between the calls
// every rank makes together: every rank returns -1, none waits for the
// last, and one line says why.
struct LastRankFault {
  const char* name;
  bool no_values;             // the last rank gives no initial values
  int fail_allocation;        // -1, or the allocations the last rank makes before one fails
  const char* rank_zero_err;  // %d: the last rank
  const char* last_err;       // %d: its N
  const char* last_out;
};
void PrintTo(const LastRankFault& c, std::ostream* out) { *out << c.name; }

class DistributedLastRankFault : public testing::TestWithParam<LastRankFault> {};

std::string printed(const char* format, int value) {
  char line[300];
  std::snprintf(line, sizeof line, format, value);
  return line[0] != '\0' ? std::string(line) + "\n" : "";
}

TEST_P(DistributedLastRankFault, EveryRankRefusesWithOneLine) {
  const LastRankFault& c = GetParam();
  const Split split;
  const int last = world_size() - 1;
  const bool here = world_rank() == last;
  Assembly part(split.first, split.count, true);
  int result = 0;
  const CapturedOutput out = capture_output([&] {
    part.setup(linear_solvers::Diag::word);  // made once, so that the store holds the rest
    std::vector<double> y0(part.problem->N(), 1.0);
    if (here && c.fail_allocation >= 0)
      cvode_classic::fault_injection::fail_allocation_after(c.fail_allocation);
    result =
        part.solver->setup(here && c.no_values ? nullptr : y0.data(), nullptr, nullptr, nullptr);
    cvode_classic::fault_injection::fail_allocation_after(-1);
  });
  EXPECT_EQ(result, -1);
  std::string err = world_rank() == 0 ? printed(c.rank_zero_err, last) : "";
  if (here) err += printed(c.last_err, part.problem->N());
  EXPECT_EQ(out.err, err);
  EXPECT_EQ(out.out, here ? c.last_out : "");
  part.solver->free();
  EXPECT_EQ(part.mpi->outstanding(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    AtEachPhase, DistributedLastRankFault,
    testing::Values(LastRankFault{"NoInitialValues", true, -1,
                                  component::messages::kRankWithoutValues, "", ""},
                    // The parallel environment is the first allocation, the three vectors the next.
                    LastRankFault{"VectorsCannotBeHad", false, 1, "",
                                  component::messages::kVectorsNotCreated, ""},
                    LastRankFault{"IntegratorCannotBeHad", false, 4, "", "",
                                  "CVodeMalloc: a memory request failed.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Root functions asked for on the last rank alone, with nothing connected:
// that rank's refusal comes before the integrator's creation, which the
// others would otherwise wait in.
TEST(Distributed, AnOptionalPortMissingOnOneRankStopsEveryRankAtSetup) {
  const Split split;
  const bool here = world_rank() == world_size() - 1;
  Assembly part(split.first, split.count, true);
  int result = 0;
  const CapturedOutput out = capture_output([&] {
    part.setup(linear_solvers::Diag::word);
    if (here) dynamic_cast<CvodeRootPort*>(part.solver)->use_root_functions();
    std::vector<double> y0(part.problem->N(), 1.0);
    result = part.solver->setup(y0.data(), nullptr, nullptr, nullptr);
  });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out.err, here ? "framework: uses port \"RootFunctions\" of instance \"solver\" is not "
                            "connected\n" +
                                std::string(component::messages::kRootPortMissing) + "\n"
                          : "");
  part.solver->free();
  EXPECT_EQ(part.mpi->outstanding(), 0);
}

TEST(Distributed, AFailureOnOneRankStopsEveryRank) {
  const Split split;
  Assembly part(split.first, split.count, true);
  part.props().setProp("errfp", std::string("/dev/null"));
  ASSERT_EQ(part.setup(linear_solvers::Spgmr::word), 0);
  part.problem->fail_solve = world_rank() == world_size() - 1;
  int result = 0;
  const CapturedOutput out = capture_output([&] { result = part.solver->solve(1.0); });
  // The preconditioner solve's unrecoverable failure, on every rank.
  EXPECT_EQ(result, -8);
  // The error statistics, once.
  if (world_rank() == 0) {
    EXPECT_EQ(out.out.rfind("\nError Statistics.. \n", 0), 0u) << out.out;
  } else {
    EXPECT_EQ(out.out, "");
  }
  part.solver->free();
}

}  // namespace
}  // namespace halvane_test
