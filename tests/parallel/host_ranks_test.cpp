// halvane-host under mpiexec at 1, 2 and 4 ranks, as a user runs it: the
// diurnal example spread over the ranks against the serial run, and the
// faults of one rank ending every rank with one line and exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host_process.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

// Open MPI refuses to run as root (as CI does) unless told otherwise; under
// the sanitizers, Open MPI's own allocations are not reported (see
// openmpi-lsan.supp).
const std::vector<std::string> kMpiEnvironment = {MPI_ENVIRONMENT};

HostRun run_on_ranks(int ranks, const std::vector<std::string>& arguments,
                     const std::string& directory,
                     const std::string& program = host_test::host_program()) {
  // -q: mpiexec's own notice of a failed rank would add lines to the host's one.
  // Waiting ranks yield their core: the cases run on fewer cores than ranks.
  std::vector<std::string> words = {
      HALVANE_MPIEXEC,       "-q",   "--oversubscribe", "--mca", "mpi_yield_when_idle", "1", "-np",
      std::to_string(ranks), program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return host_test::run_program(words, directory, kMpiEnvironment);
}

std::vector<std::vector<double>> csv_rows(const std::string& text, std::string& header) {
  std::istringstream in(text);
  std::getline(in, header);
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) row.push_back(std::stod(field));
    rows.push_back(row);
  }
  return rows;
}

int occurrences(const std::string& text, const std::string& of) {
  int count = 0;
  for (size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1)) ++count;
  return count;
}

class HostOnRanks : public testing::TestWithParam<int> {};

TEST_P(HostOnRanks, DiurnalAgreesWithTheSerialRun) {
  ScratchDirectory dir;
  const HostRun serial =
      host_test::run_host({DIURNAL_MPI_RUN_FILE, "--csv", "serial.csv"}, dir.path());
  ASSERT_EQ(serial.status, 0) << serial.err;
  const HostRun spread =
      run_on_ranks(GetParam(), {DIURNAL_MPI_RUN_FILE, "--csv", "ranks.csv"}, dir.path());
  ASSERT_EQ(spread.status, 0) << spread.err;
  EXPECT_EQ(spread.err, "");
  // Rank 0 alone writes the table and the statistics, once.
  EXPECT_EQ(occurrences(spread.out, "Final Statistics"), 1) << spread.out;
  EXPECT_EQ(occurrences(spread.out, "\n"), occurrences(serial.out, "\n"));
  if (GetParam() == 1) {
    EXPECT_EQ(spread.out, serial.out);
  }

  std::string serial_header, spread_header;
  const auto expected = csv_rows(dir.read("serial.csv"), serial_header);
  const auto got = csv_rows(dir.read("ranks.csv"), spread_header);
  EXPECT_EQ(spread_header, serial_header);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].size(), expected[k].size());
    // Each species on the scale of its largest value at that time: the ranks
    // sum their norms in another order, the step sequences part, and the runs
    // agree to the integration's error, not bit for bit. Values below the
    // absolute tolerance, 1e-3 (c1 at night), are noise.
    double scale[2] = {0.0, 0.0};
    for (size_t i = 1; i + 1 < expected[k].size(); ++i) {
      scale[(i - 1) % 2] = std::max(scale[(i - 1) % 2], std::fabs(expected[k][i]));
    }
    EXPECT_EQ(got[k][0], expected[k][0]);
    for (size_t i = 1; i + 1 < got[k].size(); ++i) {
      EXPECT_NEAR(got[k][i], expected[k][i], 1.0e-3 * scale[(i - 1) % 2] + 1.0e-3)
          << "row " << k << ", y" << i;
    }
  }
}

// A distributed problem run file; `entries` go to [problem], `solver` to [solver].
std::string share_faults_run_file(const std::string& entries, const std::string& solver) {
  return std::string("libraries = [\"libhalvane.so\", \"") + SHARE_FAULTS_LIBRARY +
         "\"]\n"
         "[instances]\nsolver = \"Halvane\"\nproblem = \"ShareFaults\"\n"
         "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
         "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
         "\"solver.Diag\" = \"problem.Diag\"\n\"solver.Spgmr\" = \"problem.Spgmr\"\n"
         "[problem]\n" +
         entries + "[solver]\nPrintStats = false\nerrfp = \"/dev/null\"\n" + solver +
         "[output]\ntimes = [0.5, 1.0]\n";
}

TEST_P(HostOnRanks, ADistributedProblemRunsOnEveryRankCount) {
  ScratchDirectory dir;
  dir.write("run.toml", share_faults_run_file("n = 12\n", "LinearSolver = \"DIAG\"\n"));
  const HostRun run = run_on_ranks(GetParam(), {"run.toml"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(occurrences(run.out, "\n"), 5) << run.out;  // note, header, initial and two rows
}

TEST_P(HostOnRanks, AShareThatIsShortOnOneRankStopsEveryRank) {
  const int ranks = GetParam();
  ScratchDirectory dir;
  dir.write("run.toml",
            share_faults_run_file("n = 12\nshort_rank = " + std::to_string(ranks - 1) + "\n",
                                  "LinearSolver = \"DIAG\"\n"));
  const HostRun run = run_on_ranks(ranks, {"run.toml"}, dir.path());
  std::string lengths;
  for (int r = 0; r < ranks; ++r) {
    lengths += (r ? " " : "") + std::to_string(12 / ranks - (r == ranks - 1 ? 1 : 0));
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: the ranks' shares hold 11 equations, the problem has 12 "
            "(per rank: " +
                lengths + ")\n");
  EXPECT_EQ(run.out, "");
}

TEST_P(HostOnRanks, ARankThatCannotTakeItsShareStopsEveryRank) {
  const int ranks = GetParam();
  ScratchDirectory dir;
  dir.write("run.toml", share_faults_run_file("refuse_rank = " + std::to_string(ranks - 1) + "\n",
                                              "LinearSolver = \"DIAG\"\n"));
  const HostRun run = run_on_ranks(ranks, {"run.toml"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: the problem cannot be spread over " + std::to_string(ranks) +
                         " ranks\n");
  EXPECT_EQ(run.out, "");
}

// The rank without equations hands setup no initial values: its refusal must
// reach the others, which would otherwise wait for it in the setup's
// agreement.
TEST(HostOnSeveralRanks, ARankWithoutEquationsStopsEveryRankAtSetup) {
  for (int ranks : {2, 4}) {
    SCOPED_TRACE(ranks);
    ScratchDirectory dir;
    dir.write("run.toml",
              share_faults_run_file("n = 12\nempty_rank = " + std::to_string(ranks - 1) + "\n",
                                    "LinearSolver = \"DIAG\"\n"));
    const HostRun run = run_on_ranks(ranks, {"run.toml"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Rank " + std::to_string(ranks - 1) +
                           " has N below 1; every rank needs at least one equation: the solver "
                           "was not set up.\nhalvane-host: setup returned -1\n");
    EXPECT_EQ(run.out, "");
  }
}

TEST_P(HostOnRanks, ASolveThatFailsOnOneRankStopsEveryRank) {
  const int ranks = GetParam();
  ScratchDirectory dir;
  dir.write("run.toml", share_faults_run_file("fail_rank = " + std::to_string(ranks - 1) + "\n",
                                              "LinearSolver = \"SPGMR\"\npretype = \"LEFT\"\n"));
  const HostRun run = run_on_ranks(ranks, {"run.toml"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: solve to t = 0.5: -8 SOLVE_FAILURE: the linear solve (the "
            "preconditioner solve) failed without recovery before t = 0.5\n");
  EXPECT_EQ(occurrences(run.out, "Error Statistics"), 1) << run.out;
}

TEST_P(HostOnRanks, ABadRunFileIsOneLine) {
  ScratchDirectory dir;
  dir.write("bad.toml", "zeta = 1\n");
  const HostRun run = run_on_ranks(GetParam(), {"bad.toml"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: bad.toml:1: zeta: unknown key\n");
  EXPECT_EQ(run.out, "");
}

TEST_P(HostOnRanks, InitialValuesCannotDescribeEveryRanksShare) {
  ScratchDirectory dir;
  dir.write("run.toml", share_faults_run_file("n = 2\n", "LinearSolver = \"DIAG\"\n") +
                            "[initial]\ny = [1.0, 1.0]\natol = 1.0e-8\n");
  const HostRun run = run_on_ranks(GetParam(), {"run.toml"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: run.toml:19: initial.y: expected no values on " +
                         std::to_string(GetParam()) +
                         " ranks: the problem gives each rank its share\n");
}

// A stop time is the integrator's: every rank stops there together, and rank
// 0 writes what a serial run writes, the line that says so included.
TEST_P(HostOnRanks, AStopTimeEndsTheRunAsInTheSerialRun) {
  struct Case {
    const char* tstop;
    const char* last_line;
  };
  const Case cases[] = {
      {"0.75", "stopped at the stop time t = 7.5000e-01\n"},  // between the output times
      {"0.5", "stopped at the stop time t = 5.0000e-01\n"},   // on the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tstop);
    ScratchDirectory dir;
    dir.write("run.toml", share_faults_run_file("n = 12\n", std::string("LinearSolver = \"DIAG\"\n"
                                                                        "itask = \"NORMAL_TSTOP\"\n"
                                                                        "tstop = ") +
                                                                c.tstop + "\n"));
    const HostRun serial = host_test::run_host({"run.toml"}, dir.path());
    ASSERT_EQ(serial.status, 0) << serial.err;
    const std::string tail = c.last_line;
    ASSERT_GE(serial.out.size(), tail.size());
    EXPECT_EQ(serial.out.substr(serial.out.size() - tail.size()), tail);
    const HostRun spread = run_on_ranks(GetParam(), {"run.toml"}, dir.path());
    EXPECT_EQ(spread.status, 0) << spread.err;
    EXPECT_EQ(spread.err, "");
    EXPECT_EQ(spread.out, serial.out);
  }
}

// The ShareFaults problem on 12 equations with its root function (its
// first equation at 1/2) connected.
std::string share_faults_with_roots() {
  return share_faults_run_file("n = 12\n", "LinearSolver = \"DIAG\"\n") +
         "[events]\nroots = \"problem.RootFunctions\"\n";
}

// Each rank's root functions would see only its share of the state.
TEST(HostOnTwoRanks, RootFunctionsOnAStateSpreadOverRanksAreRefusedBeforeIntegration) {
  ScratchDirectory dir;
  dir.write("run.toml", share_faults_with_roots());
  const HostRun run = run_on_ranks(2, {"run.toml"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: run.toml:19: events.roots: root functions are not offered on 2 "
            "ranks: each rank's functions would see only its share of the state\n");
  EXPECT_EQ(run.out, "");
}

// On one rank the share is the whole state.
TEST(HostOnOneRank, RootFunctionsFindTheSerialRunsRoots) {
  ScratchDirectory dir;
  dir.write("run.toml", share_faults_with_roots());
  const HostRun serial = host_test::run_host({"run.toml"}, dir.path());
  ASSERT_EQ(serial.status, 0) << serial.err;
  EXPECT_EQ(occurrences(serial.out, "root at t = 6.9315e-01: g1 falling\n"), 1) << serial.out;
  const HostRun spread = run_on_ranks(1, {"run.toml"}, dir.path());
  EXPECT_EQ(spread.status, 0) << spread.err;
  EXPECT_EQ(spread.err, "");
  EXPECT_EQ(spread.out, serial.out);
}

// A copy of the host and of libhalvane.so, in bin/ and lib/ of a folder
// without the MPI library: the solver cannot load it, and every rank would
// say so.
TEST(HostOnTwoRanks, AMissingMpiLibraryIsSaidOnce) {
  ScratchDirectory dir;
  namespace fs = std::filesystem;
  const fs::path root(dir.path());
  fs::create_directories(root / "bin");
  fs::create_directories(root / "lib");
  fs::copy_file(host_test::host_program(), root / "bin" / "halvane-host");
  const char* lib_dir = std::getenv("HALVANE_LIB_DIR");
  ASSERT_NE(lib_dir, nullptr);
  fs::copy_file(fs::path(lib_dir) / "libhalvane.so", root / "lib" / "libhalvane.so");
  std::string run_file = share_faults_run_file("n = 12\n", "LinearSolver = \"DIAG\"\n");
  const std::string library = "\"libhalvane.so\"";
  run_file.replace(run_file.find(library), library.size(),
                   "\"" + (root / "lib" / "libhalvane.so").string() + "\"");
  dir.write("run.toml", run_file);
  const HostRun run =
      run_on_ranks(2, {"run.toml"}, dir.path(), (root / "bin" / "halvane-host").string());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Cannot load libhalvane_mpi.so, the solver's MPI library: the solver was not set "
            "up.\nhalvane-host: setup returned -1\n");
  EXPECT_EQ(run.out, "");
}

// The ensemble example with fewer cells, and `solver` added to its [solver].
std::string small_ensemble(const std::string& solver = "") {
  std::string text = file_contents(ENSEMBLE_RUN_FILE);
  const std::string cells = "cells = 1000";
  text.replace(text.find(cells), cells.size(), "cells = 150");
  const std::string table = "[solver]\n";
  text.insert(text.find(table) + table.size(), solver);
  return text;
}

TEST_P(HostOnRanks, EveryCellOfAnEnsembleIsTheSerialRunsBitForBit) {
  ScratchDirectory dir;
  dir.write("ensemble.toml", small_ensemble());
  const HostRun serial = host_test::run_host({"ensemble.toml", "--csv", "serial.csv"}, dir.path());
  ASSERT_EQ(serial.status, 0) << serial.err;
  const HostRun spread =
      run_on_ranks(GetParam(), {"ensemble.toml", "--csv", "ranks.csv"}, dir.path());
  EXPECT_EQ(spread.status, 0) << spread.err;
  EXPECT_EQ(spread.err, "");
  // Each cell is integrated whole, by the same serial code, on whichever rank.
  EXPECT_EQ(spread.out, serial.out);
  EXPECT_EQ(dir.read("ranks.csv"), dir.read("serial.csv"));
  EXPECT_EQ(occurrences(dir.read("ranks.csv"), "\n"), 151);
}

// The batch example with fewer cells, on `threads` threads.
std::string small_batch(int threads) {
  std::string text = file_contents(BATCH_RUN_FILE);
  const std::string cells = "cells = 1000";
  text.replace(text.find(cells), cells.size(), "cells = 150");
  const std::string all = "threads = 0";
  text.replace(text.find(all), all.size(), "threads = " + std::to_string(threads));
  return text;
}

TEST_P(HostOnRanks, ABatchGivesTheSameBitsOnAnyNumberOfRanksAndThreads) {
  ScratchDirectory dir;
  dir.write("one.toml", small_batch(1));
  const HostRun serial = host_test::run_host({"one.toml", "--csv", "serial.csv"}, dir.path());
  ASSERT_EQ(serial.status, 0) << serial.err;
  EXPECT_EQ(serial.err, "");
  EXPECT_EQ(occurrences(dir.read("serial.csv"), "\n"), 151);
  for (const int threads : {1, 2, 4}) {
    dir.write("batch.toml", small_batch(threads));
    const HostRun spread =
        run_on_ranks(GetParam(), {"batch.toml", "--csv", "ranks.csv"}, dir.path());
    EXPECT_EQ(spread.status, 0) << spread.err;
    EXPECT_EQ(spread.err, "");
    EXPECT_EQ(spread.out, serial.out) << threads << " threads";
    EXPECT_EQ(dir.read("ranks.csv"), dir.read("serial.csv")) << threads << " threads";
  }
}

TEST_P(HostOnRanks, AnEnsembleWhoseCellsFailStopsEveryRankWithOneLine) {
  ScratchDirectory dir;
  dir.write("ensemble.toml", small_ensemble("errfp = \"/dev/null\"\niopt.MXSTEP = 20\n"));
  const HostRun run = run_on_ranks(GetParam(), {"ensemble.toml", "--csv", "cells.csv"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: cell 0: solve to t = 0.4: -3 TOO_MUCH_WORK: more than MXSTEP steps "
            "before t = 0.4; raise [solver.iopt] MXSTEP\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"ensemble.toml"});
}

TEST_P(HostOnRanks, ACellThatFailsOnTheLastRankAloneIsReportedByThatRank) {
  ScratchDirectory dir;
  // 8 cells: the last is the last rank's, whatever the number of ranks.
  dir.write("ensemble.toml",
            share_faults_run_file("n = 3\nfail_cell = 7\n", "LinearSolver = \"DIAG\"\n") +
                "[ensemble]\ncells = 8\n");
  const HostRun run = run_on_ranks(GetParam(), {"ensemble.toml"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: ensemble.toml:19: ensemble.cells: the problem does not take entry "
            "\"cell\" = 7\n");
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Ranks, HostOnRanks, testing::Values(1, 2, 4),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param);
                         });

// The problem's own line says why it refuses, then the host's.
TEST(HostOnThreeRanks, AGridTooSmallForTheRanksSaysWhy) {
  ScratchDirectory dir;
  std::ifstream source(DIURNAL_MPI_RUN_FILE);
  std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  const size_t at = text.find("mx = 10\nmy = 10");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 15, "mx = 2\nmy = 2");
  dir.write("run.toml", text);
  const HostRun run = run_on_ranks(3, {"run.toml"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "DiurnalKinetics: a 2 x 2 grid cannot be cut into 3 x 1 blocks of at least one point "
            "each; give more points (mx, my) or fewer ranks\n"
            "halvane-host: the problem cannot be spread over 3 ranks\n");
  EXPECT_EQ(run.out, "");
}

TEST(HostOnTwoRanks, AProblemThatCannotBeSpreadIsOneLine) {
  ScratchDirectory dir;
  const HostRun run = run_on_ranks(2, {KINETICS_RUN_FILE}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: the problem cannot be spread over 2 ranks: it offers no "
            "DistributedProblemPort\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
