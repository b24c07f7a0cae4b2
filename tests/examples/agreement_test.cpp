// Every example, run through halvane-host on its own run file, against SUNDIALS
// called directly on the same problem with the same method, tolerances and
// linear solver: the solutions agree at every output time, and so do the
// step counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "example_problems.h"
#include "host_process.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

enum class Example { Kinetics, KineticsDifferenceQuotients, AdvectionDiffusion, Diurnal, Decay };

struct ExampleCase {
  const char* name;
  const char* run_file;
  Example example;
};

void PrintTo(const ExampleCase& example, std::ostream* out) { *out << example.name; }

struct Csv {
  std::vector<std::string> header;
  std::vector<std::vector<double>> rows;
};

Csv parse_csv(const std::string& text) {
  Csv csv;
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string cell;
    std::vector<double> row;
    while (std::getline(cells, cell, ',')) {
      if (first) {
        csv.header.push_back(cell);
      } else {
        row.push_back(std::strtod(cell.c_str(), nullptr));
      }
    }
    if (!first) csv.rows.push_back(row);
    first = false;
  }
  return csv;
}

// The number after "name = " in the solver's final statistics.
long counter(const std::string& out, const std::string& name) {
  const size_t at = out.find(name + " = ");
  if (at == std::string::npos) return -1;
  return std::strtol(out.c_str() + at + name.size() + 3, nullptr, 10);
}

class ExampleAgreement : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleAgreement, HostRunMatchesDirectSundials) {
  const ExampleCase& example = GetParam();
  ScratchDirectory directory;
  const HostRun run = host_test::run_host({example.run_file, "--csv", "run.csv"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const Csv csv = parse_csv(directory.read("run.csv"));
  ASSERT_FALSE(csv.rows.empty());

  kinetics::Model kinetics;
  advdiff::Model advdiff;
  diurnal::Model diurnal;
  decay::Model decay;
  reference::Problem problem;
  switch (example.example) {
    case Example::Kinetics:
      problem = reference::kinetics_problem(kinetics, true);
      break;
    case Example::KineticsDifferenceQuotients:
      problem = reference::kinetics_problem(kinetics, false);
      break;
    case Example::AdvectionDiffusion:
      problem = reference::advdiff_problem(advdiff);
      break;
    case Example::Diurnal:
      problem = reference::diurnal_problem(diurnal);
      break;
    case Example::Decay:
      problem = reference::decay_problem(decay);
      break;
  }
  ASSERT_EQ(csv.header.size(), static_cast<size_t>(problem.n) + 2) << "t, y1..yN, max|y|";

  // The first row is the initial state itself.
  ASSERT_GE(csv.rows.size(), 2u);
  EXPECT_EQ(csv.rows[0][0], problem.t0);
  for (int i = 0; i < problem.n; ++i) EXPECT_EQ(csv.rows[0][1 + i], problem.y0[i]) << "y" << i + 1;

  std::vector<double> times;
  for (size_t k = 1; k < csv.rows.size(); ++k) times.push_back(csv.rows[k][0]);
  const reference::Trajectory direct = reference::integrate(problem, times);
  ASSERT_EQ(direct.result, 0);
  ASSERT_EQ(direct.y.size(), times.size());

  // Both take the same steps, so they agree to roundoff, not merely to the tolerances.
  for (size_t k = 0; k < times.size(); ++k) {
    double scale = 0.0;
    for (double v : direct.y[k]) scale = std::max(scale, std::fabs(v));
    for (int i = 0; i < problem.n; ++i) {
      ASSERT_NEAR(csv.rows[k + 1][1 + i], direct.y[k][i], 1e-12 * scale)
          << "y" << i + 1 << " at t = " << times[k];
    }
  }
  EXPECT_EQ(counter(run.out, "nst"), direct.counters.steps);
  if (problem.solver == reference::LinearSolver::Dense ||
      problem.solver == reference::LinearSolver::Band) {
    EXPECT_EQ(counter(run.out, "nje"), direct.counters.jacobian_evaluations);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleAgreement,
    ::testing::Values(ExampleCase{"Kinetics", KINETICS_RUN_FILE, Example::Kinetics},
                      ExampleCase{"KineticsDifferenceQuotients", KINETICS_DQ_RUN_FILE,
                                  Example::KineticsDifferenceQuotients},
                      ExampleCase{"AdvectionDiffusion", ADVDIFF_RUN_FILE,
                                  Example::AdvectionDiffusion},
                      ExampleCase{"Diurnal", DIURNAL_RUN_FILE, Example::Diurnal},
                      ExampleCase{"Decay", DECAY_RUN_FILE, Example::Decay}),
    [](const ::testing::TestParamInfo<ExampleCase>& info) { return std::string(info.param.name); });

}  // namespace
