// Every example, run through halvane-host on its own run file, against SUNDIALS
// called directly on the same problem with the same method, tolerances and
// linear solver: the solutions agree at every output time, and so do the
// step counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "example_problems.h"
#include "host_process.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

enum class Example {
  Kinetics,
  KineticsDifferenceQuotients,
  AdvectionDiffusion,
  Diurnal,
  Decay,
  Hydrogen
};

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

// The direct side's problem of an example; its models live for the process.
reference::Problem example_problem(Example example) {
  static kinetics::Model kinetics;
  static advdiff::Model advdiff;
  static diurnal::Model diurnal;
  static decay::Model decay;
  static hydrogen::Model hydrogen;
  switch (example) {
    case Example::Kinetics:
      return reference::kinetics_problem(kinetics, true);
    case Example::KineticsDifferenceQuotients:
      return reference::kinetics_problem(kinetics, false);
    case Example::AdvectionDiffusion:
      return reference::advdiff_problem(advdiff);
    case Example::Diurnal:
      return reference::diurnal_problem(diurnal);
    case Example::Hydrogen:
      return reference::hydrogen_problem(hydrogen);
    case Example::Decay:
      break;
  }
  return reference::decay_problem(decay);
}

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ExampleAgreement : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleAgreement, HostRunMatchesDirectSundials) {
  const ExampleCase& example = GetParam();
  ScratchDirectory directory;
  const HostRun run = host_test::run_host({example.run_file, "--csv", "run.csv"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const Csv csv = parse_csv(directory.read("run.csv"));
  ASSERT_FALSE(csv.rows.empty());

  const reference::Problem problem = example_problem(example.example);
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
                      ExampleCase{"Decay", DECAY_RUN_FILE, Example::Decay},
                      ExampleCase{"Hydrogen", HYDROGEN_RUN_FILE, Example::Hydrogen}),
    [](const ::testing::TestParamInfo<ExampleCase>& info) { return std::string(info.param.name); });

// The examples with a dense or band solver, run with LAPACK's kernels: the
// solutions agree with SUNDIALS' within the tolerances (not to roundoff: the
// factorisations round differently, and the steps may differ).
class LapackAgreement : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(LapackAgreement, HostRunWithLapackAgreesWithDirectSundials) {
  const ExampleCase& example = GetParam();
  ScratchDirectory directory;
  std::string text = file_text(example.run_file);
  const size_t solver = text.find("[solver]\n");
  ASSERT_NE(solver, std::string::npos);
  text.insert(solver + 9, "LinearAlgebra = \"LAPACK\"\n");
  directory.write("lapack.toml", text);
  const HostRun run = host_test::run_host({directory.path() + "/lapack.toml", "--csv", "run.csv"},
                                          directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const Csv csv = parse_csv(directory.read("run.csv"));
  ASSERT_FALSE(csv.rows.empty());
  const reference::Problem problem = example_problem(example.example);
  // The first row is the initial state; the outputs follow.
  ASSERT_GE(csv.rows.size(), 2u);
  std::vector<double> times;
  for (size_t k = 1; k < csv.rows.size(); ++k) times.push_back(csv.rows[k][0]);
  const reference::Trajectory direct = reference::integrate(problem, times);
  ASSERT_EQ(direct.result, 0);
  ASSERT_EQ(direct.y.size(), times.size());
  for (size_t k = 0; k < times.size(); ++k) {
    for (int i = 0; i < problem.n; ++i) {
      const double y = direct.y[k][i];
      const double atol = problem.atol.size() == 1 ? problem.atol[0] : problem.atol[i];
      // The tolerances bound each step's error; over a run it grows to a few times them.
      ASSERT_NEAR(csv.rows[k + 1][1 + i], y, 10.0 * (problem.rtol * std::fabs(y) + atol))
          << "y" << i + 1 << " at t = " << times[k];
    }
  }
  EXPECT_GT(counter(run.out, "nst"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    DirectSolverExamples, LapackAgreement,
    ::testing::Values(ExampleCase{"Kinetics", KINETICS_RUN_FILE, Example::Kinetics},
                      ExampleCase{"KineticsDifferenceQuotients", KINETICS_DQ_RUN_FILE,
                                  Example::KineticsDifferenceQuotients},
                      ExampleCase{"AdvectionDiffusion", ADVDIFF_RUN_FILE,
                                  Example::AdvectionDiffusion},
                      ExampleCase{"Hydrogen", HYDROGEN_RUN_FILE, Example::Hydrogen}),
    [](const ::testing::TestParamInfo<ExampleCase>& info) { return std::string(info.param.name); });

}  // namespace
