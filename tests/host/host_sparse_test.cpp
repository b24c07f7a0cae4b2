// The reaction network example through halvane-host with KLU, the dense and
// the band solver: the same trajectory to the tolerances.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "host_process.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

std::string network(const std::string& word, const std::string& port, const std::string& extra) {
  return "libraries = [\"libhalvane.so\", \"libchain.so\"]\n"
         "[instances]\nsolver = \"Halvane\"\nproblem = \"ReactionChain\"\n"
         "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
         "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
         "\"solver." +
         port + "\" = \"problem." + port +
         "\"\n"
         "[problem]\nn = 150\n"
         "[solver]\nLinearSolver = \"" +
         word + "\"\nUseDefaultJac = false\nreltol = 1.0e-7\nPrintStats = false\n" + extra +
         "[output]\ngeometric = { first = 0.01, factor = 10.0, count = 5 }\n";
}

std::vector<std::vector<double>> rows(const std::string& csv) {
  std::vector<std::vector<double>> out;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) row.push_back(std::stod(cell));
    out.push_back(row);
  }
  return out;
}

TEST(HostSparse, KluAgreesWithTheDenseAndTheBandSolver) {
  ScratchDirectory directory;
  std::vector<std::vector<std::vector<double>>> runs;
  const std::pair<const char*, const char*> solvers[] = {
      {"KLU", "Sparse"}, {"DENSE", "DenseJacobian"}, {"BAND", "Band"}};
  for (const auto& [word, port] : solvers) {
    SCOPED_TRACE(word);
    directory.write("run.toml", network(word, port, ""));
    const HostRun run = host_test::run_host({"run.toml", "--csv", "out.csv"}, directory.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    runs.push_back(rows(directory.read("out.csv")));
  }
  ASSERT_EQ(runs[0].size(), 6u);  // the initial time and five outputs
  for (size_t r = 1; r < runs.size(); ++r) {
    ASSERT_EQ(runs[r].size(), runs[0].size());
    for (size_t k = 0; k < runs[0].size(); ++k) {
      ASSERT_EQ(runs[r][k].size(), 152u);  // t, 150 species, max|y|
      for (size_t i = 0; i < runs[0][k].size(); ++i) {
        const double a = runs[0][k][i], b = runs[r][k][i];
        EXPECT_NEAR(a, b, 1e-4 * std::fabs(b) + 1e-8) << "row " << k << " column " << i;
      }
    }
  }
}

TEST(HostSparse, KluWithoutItsConnectionEndsTheRunWithOneLine) {
  ScratchDirectory directory;
  // Named as BAND's missing port is, before setup: the run file's words, not the API's.
  directory.write("run.toml", network("KLU", "DenseJacobian", ""));
  const HostRun run = host_test::run_host({"run.toml"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: run.toml:12: solver.LinearSolver: \"KLU\" needs \"solver.Sparse\" "
            "connected\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
