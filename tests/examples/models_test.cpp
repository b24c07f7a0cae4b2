// The examples' mathematics on its own: entries, Jacobians and the
// preconditioner against difference quotients of f, and the direct SUNDIALS
// runs against what the problems conserve or solve exactly.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunmatrix/sunmatrix_band.h>

#include "chain_model.h"
#include "example_problems.h"
#include "support/direct_sundials.h"

namespace {

struct EntryCase {
  const char* key;
  double value;
  int expected;
};

template <typename Model>
void expect_entries(const std::vector<EntryCase>& cases) {
  for (const EntryCase& c : cases) {
    Model model;
    EXPECT_EQ(model.configure(c.key, c.value), c.expected) << c.key << " = " << c.value;
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(ExampleEntries, KineticsTakesPositiveRatesOnly) {
  expect_entries<kinetics::Model>({{"k1", 0.05, 0},
                                   {"k3", 1e8, 0},
                                   {"k4", 1.0, -1},
                                   {"K1", 1.0, -1},
                                   {"k2", 0.0, -2},
                                   {"k1", -1.0, -2},
                                   {"k3", kNaN, -2}});
}

TEST(ExampleEntries, AdvectionDiffusionTakesWholeGridSizes) {
  expect_entries<advdiff::Model>({{"mx", 1.0, 0},
                                  {"my", 20.0, 0},
                                  {"mz", 1.0, -1},
                                  {"my", 2.5, -2},
                                  {"mx", 0.0, -2},
                                  {"mx", -3.0, -2},
                                  {"mx", 1e10, -2},
                                  {"my", kNaN, -2}});
  advdiff::Model model;
  ASSERT_EQ(model.configure("mx", 50000.0), 0);
  EXPECT_EQ(model.configure("my", 50000.0), -2) << "N would overflow the solver's int";
  ASSERT_EQ(model.configure("my", 20.0), 0);
  EXPECT_EQ(model.size(), 1000000);
  EXPECT_EQ(model.half_bandwidth(), 20);
}

TEST(ExampleEntries, DiurnalNeedsTwoPointsPerDirection) {
  expect_entries<diurnal::Model>(
      {{"mx", 2.0, 0}, {"my", 100.0, 0}, {"mx", 1.0, -2}, {"my", 3.5, -2}, {"nx", 10.0, -1}});
  diurnal::Model model;
  ASSERT_EQ(model.configure("mx", 4.0), 0);
  ASSERT_EQ(model.configure("my", 3.0), 0);
  EXPECT_EQ(model.size(), 24);
  EXPECT_EQ(model.half_bandwidth(), 8);
}

TEST(ExampleEntries, DecayChainTakesWholeLengthsAndPositiveConstants) {
  expect_entries<decay::Model>({{"n", 1.0, 0},
                                {"lambda_min", 1e-3, 0},
                                {"n", 0.0, -2},
                                {"n", 6.5, -2},
                                {"lambda_min", 0.0, -2},
                                {"lambda_max", kInf, -2},
                                {"lambda", 1.0, -1}});
  decay::Model model;
  ASSERT_EQ(model.configure("n", 9.0), 0);
  EXPECT_EQ(model.size(), 9);
}

// Column j of df/dy by central differences.
template <typename Rhs>
std::vector<double> difference_column(Rhs rhs, std::vector<double> y, int j) {
  const double step = 1e-7 * std::max(std::fabs(y[j]), 1e-3);
  const size_t n = y.size();
  std::vector<double> plus(n), minus(n), column(n);
  const double y_j = y[j];
  y[j] = y_j + step;
  rhs(y.data(), plus.data());
  y[j] = y_j - step;
  rhs(y.data(), minus.data());
  for (size_t i = 0; i < n; ++i) column[i] = (plus[i] - minus[i]) / (2.0 * step);
  return column;
}

TEST(ExampleJacobians, KineticsJacobianMatchesDifferenceQuotients) {
  kinetics::Model model;
  const std::vector<double> y = {0.7, 2.5e-5, 0.3};
  std::vector<double> block(9, -1.0);
  double* columns[3] = {&block[0], &block[3], &block[6]};
  model.jacobian(0.0, y.data(), columns);
  auto rhs = [&model](const double* state, double* out) { model.rhs(0.0, state, out); };
  for (int j = 0; j < 3; ++j) {
    const std::vector<double> expected = difference_column(rhs, y, j);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(columns[j][i], expected[i], 1e-6 * (std::fabs(expected[i]) + 1.0))
          << "entry (" << i << ", " << j << ")";
    }
  }
}

// The reaction network's sparse pattern and values are its whole Jacobian,
// and its pattern is one KLU accepts: rows from 0, columns rising and in range.
TEST(ExampleJacobians, ReactionNetworkPatternHoldsTheWholeJacobian) {
  chain::Model model;
  ASSERT_EQ(model.configure("n", 50.0), 0);
  EXPECT_EQ(model.configure("n", 97.0), -2);
  const int n = model.size();
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) y[i] = 0.01 + 0.001 * i;
  std::vector<long> starts(n + 1), columns(model.nnz());
  std::vector<double> values(model.nnz());
  model.pattern(starts.data(), columns.data());
  model.sparse_values(y.data(), values.data());
  EXPECT_EQ(starts[0], 0);
  EXPECT_EQ(starts[n], model.nnz());
  std::vector<double> dense(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (long k = starts[i]; k < starts[i + 1]; ++k) {
      ASSERT_TRUE(columns[k] >= 0 && columns[k] < n);
      if (k > starts[i]) {
        ASSERT_GT(columns[k], columns[k - 1]);
      }
      dense[static_cast<size_t>(i) * n + columns[k]] = values[k];
    }
  }
  auto rhs = [&model](const double* state, double* out) { model.rhs(state, out); };
  for (int j = 0; j < n; ++j) {
    const std::vector<double> expected = difference_column(rhs, y, j);
    for (int i = 0; i < n; ++i) {
      // Rows mix rates from 0.5 to 1e4: the quotients carry rounding of 1e-5.
      EXPECT_NEAR(dense[static_cast<size_t>(i) * n + j], expected[i],
                  1e-4 * (std::fabs(expected[i]) + 1.0))
          << "entry (" << i << ", " << j << ")";
    }
  }
  EXPECT_GT(model.half_bandwidth(), n / 2);  // the numbering spreads the entries
}

TEST(ExampleJacobians, AdvectionDiffusionBandHoldsTheWholeJacobian) {
  advdiff::Model model;
  ASSERT_EQ(model.configure("mx", 4.0), 0);
  ASSERT_EQ(model.configure("my", 3.0), 0);
  const int n = model.size();
  const int band = model.half_bandwidth();
  std::vector<double> u(n), atol(n);
  model.initial_values(u.data(), atol.data());

  SUNContext context = direct_sundials::make_context();
  SUNMatrix J = SUNBandMatrix(n, band, band, context);
  SUNMatZero(J);
  model.jacobian(0.0, u.data(), J);
  auto rhs = [&model](const double* state, double* out) { model.rhs(0.0, state, out); };
  for (int j = 0; j < n; ++j) {
    const std::vector<double> expected = difference_column(rhs, u, j);
    for (int i = 0; i < n; ++i) {
      const double scale = 1e-6 * (std::fabs(expected[i]) + 1.0);
      if (std::abs(i - j) <= band) {
        EXPECT_NEAR(SM_ELEMENT_B(J, i, j), expected[i], scale) << "(" << i << ", " << j << ")";
      } else {
        EXPECT_NEAR(expected[i], 0.0, scale) << "outside the band: (" << i << ", " << j << ")";
      }
    }
  }
  SUNMatDestroy(J);
  SUNContext_Free(&context);
}

class DiurnalPreconditioner : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(model.configure("mx", 5.0), 0);
    ASSERT_EQ(model.configure("my", 4.0), 0);
    c.resize(model.size());
    std::vector<double> atol(model.size());
    model.initial_values(c.data(), atol.data());
  }
  // Solves P z = e_k and returns z.
  std::vector<double> solve_unit(int k) {
    std::vector<double> r(model.size(), 0.0), z(model.size(), 0.0);
    r[k] = 1.0;
    EXPECT_EQ(model.precond_solve(r.data(), z.data()), 0);
    return z;
  }
  diurnal::Model model;
  std::vector<double> c;
  const double t = 21600.0;  // mid-morning: both photolysis rates on
  const double gamma = 50.0;
};

TEST_F(DiurnalPreconditioner, InvertsTheDiagonalBlocksOfTheNewtonMatrix) {
  int jcur = -1;
  ASSERT_EQ(model.precond_setup(t, c.data(), 0, &jcur, gamma), 0);
  EXPECT_EQ(jcur, 1);
  auto rhs = [this](const double* state, double* out) { model.rhs(t, state, out); };
  for (int point = 0; point < model.size() / 2; ++point) {
    const int k = 2 * point;
    // The block of df/dy at this point, from difference quotients.
    const std::vector<double> d0 = difference_column(rhs, c, k);
    const std::vector<double> d1 = difference_column(rhs, c, k + 1);
    for (int species = 0; species < 2; ++species) {
      const std::vector<double> z = solve_unit(k + species);
      // (I - gamma J) z must give back the unit vector.
      const double row0 = z[k] - gamma * (d0[k] * z[k] + d1[k] * z[k + 1]);
      const double row1 = z[k + 1] - gamma * (d0[k + 1] * z[k] + d1[k + 1] * z[k + 1]);
      EXPECT_NEAR(row0, species == 0 ? 1.0 : 0.0, 1e-6) << "point " << point;
      EXPECT_NEAR(row1, species == 1 ? 1.0 : 0.0, 1e-6) << "point " << point;
    }
  }
}

TEST_F(DiurnalPreconditioner, ReusesTheSavedJacobianWhenAllowed) {
  int jcur = -1;
  ASSERT_EQ(model.precond_setup(t, c.data(), 0, &jcur, gamma), 0);
  const std::vector<double> fresh = solve_unit(3);
  std::vector<double> other(c.size(), 1.0);
  ASSERT_EQ(model.precond_setup(t, other.data(), 1, &jcur, gamma), 0);
  EXPECT_EQ(jcur, 0);
  EXPECT_EQ(solve_unit(3), fresh) << "the saved blocks, not the new state, must be used";
}

TEST_F(DiurnalPreconditioner, SolveBeforeAnySetupIsRecoverable) {
  std::vector<double> r(model.size(), 1.0), z(model.size(), 0.0);
  EXPECT_EQ(model.precond_solve(r.data(), z.data()), 1);
}

TEST(ExampleReference, DecayChainFollowsTheBatemanSolution) {
  decay::Model model;
  const reference::Problem problem = reference::decay_problem(model);
  const std::vector<double> times = {0.01, 0.1, 1.0, 10.0, 100.0, 1000.0};
  const reference::Trajectory run = reference::integrate(problem, times);
  ASSERT_EQ(run.result, 0);
  ASSERT_EQ(run.y.size(), times.size());
  for (size_t k = 0; k < times.size(); ++k) {
    const std::vector<double> exact = model.exact(times[k]);
    for (int i = 0; i < problem.n; ++i) {
      EXPECT_NEAR(run.y[k][i], exact[i], 2e-4 * std::fabs(exact[i]) + 1e-9)
          << "y" << i + 1 << " at t = " << times[k];
    }
  }
}

TEST(ExampleReference, KineticsConservesTheTotalWithEitherJacobian) {
  kinetics::Model model;
  std::vector<double> times;
  for (double t = 0.4; t < 5e10; t *= 10.0) times.push_back(t);
  for (bool own_jacobian : {true, false}) {
    const reference::Trajectory run =
        reference::integrate(reference::kinetics_problem(model, own_jacobian), times);
    ASSERT_EQ(run.result, 0);
    ASSERT_EQ(run.y.size(), times.size());
    for (const std::vector<double>& y : run.y) EXPECT_NEAR(y[0] + y[1] + y[2], 1.0, 1e-6);
    EXPECT_EQ(run.counters.jacobian_evaluations > 0, true);
  }
}

}  // namespace
