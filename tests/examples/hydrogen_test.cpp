// The hydrogen mechanism's data, its right-hand side and Jacobian, and the
// ignition it gives: the thermodynamic fits against the tables they come
// from, the Jacobian against difference quotients of f, and a direct SUNDIALS
// run against what the reactor conserves and a published ignition delay.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hydrogen_model.h"
#include "hydrogen_rates.h"
#include "example_problems.h"

namespace {

using namespace hydrogen;

const double kR = 8.314462618;  // J/(mol K)

// cp/R, h/RT and s/R from one of a species' two fits.
void evaluate_fit(const double* a, double T, double out[3]) {
  out[0] = a[0] + T * (a[1] + T * (a[2] + T * (a[3] + T * a[4])));
  out[1] = a[0] + T * (a[1] / 2 + T * (a[2] / 3 + T * (a[3] / 4 + T * a[4] / 5))) + a[5] / T;
  out[2] = a[0] * std::log(T) + T * (a[1] + T * (a[2] / 2 + T * (a[3] / 3 + T * a[4] / 4))) + a[6];
}

// A mistyped coefficient shows as a step where the two fits meet; the
// published fits agree there to better than 1e-6.
TEST(HydrogenThermo, TheTwoFitsMeetAt1000K) {
  for (const SpeciesData& species : kSpeciesData) {
    double low[3], high[3];
    evaluate_fit(species.low, kCommonTemperature, low);
    evaluate_fit(species.high, kCommonTemperature, high);
    for (int q = 0; q < 3; ++q) {
      EXPECT_NEAR(low[q], high[q], 1e-6 * std::fabs(high[q]))
          << species.name << (q == 0 ? " cp" : q == 1 ? " h" : " s");
    }
  }
}

// Enthalpies of formation at 298.15 K, kJ/mol: JANAF (Chase, NIST-JANAF
// Thermochemical Tables, 4th ed., 1998), for OH Ruscic et al., J. Phys. Chem.
// A 106 (2002) 2727 (the value the mechanism adopted), for HO2 the 3.0
// kcal/mol its fit was made for. The fits reproduce them to 0.03 kJ/mol,
// and OH's figure, rounded to 0.1, to 0.05.
TEST(HydrogenThermo, EnthalpiesOfFormationAt298K) {
  struct Case {
    Species species;
    double kj_per_mol;
  };
  const Case cases[] = {{H2, 0.0},         {O2, 0.0},      {N2, 0.0},
                        {H2O, -241.826},   {H, 217.999},   {O, 249.173},
                        {OH, 37.3},        {HO2, 12.552},  {H2O2, -136.106}};
  Thermo th;
  thermo(298.15, th);
  for (const Case& c : cases) {
    EXPECT_NEAR(th.h[c.species] * kR * 298.15 / 1000.0, c.kj_per_mol, 0.06)
        << kSpeciesData[c.species].name;
  }
}

// Column j of df/dy by central differences, with a step relative to y_j.
std::vector<double> difference_column(const Model& model, std::vector<double> y, int j) {
  const double step = 1e-6 * std::max(std::fabs(y[j]), j == kTemperature ? 1.0 : 1e-3);
  std::vector<double> plus(kStateSize), minus(kStateSize), column(kStateSize);
  const double y_j = y[j];
  y[j] = y_j + step;
  model.rhs(0.0, y.data(), plus.data());
  y[j] = y_j - step;
  model.rhs(0.0, y.data(), minus.data());
  for (int i = 0; i < kStateSize; ++i) column[i] = (plus[i] - minus[i]) / (2.0 * step);
  return column;
}

// States along an ignition: the fresh mixture, the radical pool before the
// runaway, the front, and the burnt gas near equilibrium (on either fit).
struct State {
  const char* name;
  std::vector<double> y;  // Y_H2 ... Y_N2, T
};

std::vector<State> ignition_states() {
  std::vector<double> fresh(kStateSize);
  fresh_mixture(1.0, 1010.0, fresh.data());  // off the fits' seam
  return {
      {"fresh, 1010 K", fresh},
      {"radical pool, 990 K",
       {2.8e-2, 2.2e-1, 4.0e-3, 1.0e-7, 5.0e-8, 2.0e-7, 3.0e-6, 5.0e-6, 7.45e-1, 990.0}},
      {"front, 1800 K",
       {1.2e-2, 1.0e-1, 1.3e-1, 1.5e-4, 1.0e-3, 4.0e-3, 5.0e-5, 2.0e-6, 7.5e-1, 1800.0}},
      {"burnt, 2650 K",
       {1.5e-3, 8.0e-3, 2.3e-1, 2.0e-5, 2.0e-4, 4.0e-3, 1.0e-6, 1.0e-7, 7.56e-1, 2650.0}},
  };
}

TEST(HydrogenJacobian, MatchesDifferenceQuotientsAlongAnIgnition) {
  for (double atmospheres : {1.0, 20.0}) {  // fall-off differs with pressure
    Model model;
    ASSERT_EQ(model.configure("pressure", atmospheres), 0);
    for (const State& state : ignition_states()) {
      std::vector<double> block(kStateSize * kStateSize, NAN);
      std::vector<double*> columns(kStateSize);
      for (int j = 0; j < kStateSize; ++j) columns[j] = &block[j * kStateSize];
      model.jacobian(0.0, state.y.data(), columns.data());
      for (int j = 0; j < kStateSize; ++j) {
        const std::vector<double> expected = difference_column(model, state.y, j);
        double scale = 0.0;  // the column's size: entries far below it are rounding
        for (double e : expected) scale = std::max(scale, std::fabs(e));
        for (int i = 0; i < kStateSize; ++i) {
          EXPECT_NEAR(columns[j][i], expected[i], 1e-5 * std::fabs(expected[i]) + 1e-8 * scale)
              << state.name << ", " << atmospheres << " atm: entry (" << i << ", " << j << ")";
        }
      }
    }
  }
}

TEST(HydrogenEntries, TakePhysicalValuesOnly) {
  struct Case {
    const char* key;
    double value;
    int expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {{"temperature", 1100.0, 0}, {"pressure", 10.0, 0}, {"phi", 0.5, 0},
                        {"temperature", 200.0, -2},
                        {"temperature", nan, -2},   {"pressure", 0.0, -2},
                        {"phi", -1.0, -2},          {"cell", 2.0, -1},
                        {"T", 1000.0, -1},          {"Pressure", 1.0, -1}};
  for (const Case& c : cases) {
    Model model;
    EXPECT_EQ(model.configure(c.key, c.value), c.expected) << c.key << " = " << c.value;
  }
}

// One ignition by SUNDIALS called directly, outputs every microsecond.
struct Ignition {
  std::vector<double> times;
  reference::Trajectory run;
};

Ignition ignite(const Model& model, double end, double rtol) {
  reference::Problem problem = reference::hydrogen_problem(model);
  for (double& a : problem.atol) a *= rtol / problem.rtol;
  problem.rtol = rtol;
  Ignition ignition;
  for (int k = 1; k * 1e-6 <= end * (1.0 + 1e-12); ++k) ignition.times.push_back(k * 1e-6);
  ignition.run = reference::integrate(problem, ignition.times);
  return ignition;
}

// The time of the steepest rise of T, from dT/dt at the outputs, refined by
// the parabola through the largest and its neighbours.
double ignition_delay(const Model& model, const Ignition& ignition) {
  std::vector<double> rise(ignition.times.size());
  std::vector<double> ydot(kStateSize);
  size_t best = 0;
  for (size_t k = 0; k < rise.size(); ++k) {
    model.rhs(0.0, ignition.run.y[k].data(), ydot.data());
    rise[k] = ydot[kTemperature];
    if (rise[k] > rise[best]) best = k;
  }
  if (best == 0 || best + 1 == rise.size()) return ignition.times[best];
  const double a = rise[best - 1], b = rise[best], c = rise[best + 1];
  const double h = ignition.times[best] - ignition.times[best - 1];
  return ignition.times[best] + 0.5 * h * (a - c) / (a - 2.0 * b + c);
}

// Stoichiometric hydrogen-air at 1 atm from 1000 K, at constant pressure:
// the delay to the steepest rise of T is about 0.2 ms with this mechanism
// (Li et al., Int. J. Chem. Kinet. 36 (2004) 566, and the comparisons of
// hydrogen mechanisms after it). The tolerance, 25 %, is what reading a
// delay off a published log-scale plot allows; it is well inside the factor
// of 2 by which the dedicated hydrogen mechanisms' delays for hydrogen-air
// differ (Weydahl et al., Int. J. Hydrogen Energy 36 (2011), arXiv:1104.4925),
// and a factor of 2 in the branching H + O2 = O + OH or in the low-pressure
// limit of H + O2 (+M) = HO2 (+M) falls outside it (0.10 ms; 0.40 ms or more).
TEST(HydrogenIgnition, DelayAtOneAtmosphereAnd1000K) {
  Model model;
  const Ignition ignition = ignite(model, 4e-4, 1e-8);
  ASSERT_EQ(ignition.run.result, 0);
  const double delay = ignition_delay(model, ignition);
  EXPECT_NEAR(delay, 2.0e-4, 0.25 * 2.0e-4);
  // It converges: tolerances 100 times looser move it by under 0.2 %.
  const Ignition loose = ignite(model, 4e-4, 1e-6);
  ASSERT_EQ(loose.run.result, 0);
  EXPECT_NEAR(ignition_delay(model, loose), delay, 2e-3 * delay);
}

// Through the ignition and on to equilibrium the mass fractions keep their
// sum, the elements their mass fractions and the mixture its enthalpy, to
// the integration's tolerance; at the end every reaction runs as fast
// backwards as forwards.
TEST(HydrogenIgnition, ConservesElementsAndEnthalpyAndEndsInEquilibrium) {
  Model model;
  ASSERT_EQ(model.configure("temperature", 1100.0), 0);
  ASSERT_EQ(model.configure("phi", 0.8), 0);
  const Ignition ignition = ignite(model, 2e-3, 1e-8);
  ASSERT_EQ(ignition.run.result, 0);
  std::vector<double> y0(kStateSize), atol(kStateSize);
  model.initial_values(y0.data(), atol.data());
  double elements0[kElements];
  element_mass_fractions(y0.data(), elements0);
  const double h0 = mixture_enthalpy(y0.data());
  for (size_t k = 0; k < ignition.times.size(); k += 50) {
    const std::vector<double>& y = ignition.run.y[k];
    double sum = 0.0;
    for (int s = 0; s < kSpecies; ++s) sum += y[s];
    EXPECT_NEAR(sum, 1.0, 1e-9) << "t = " << ignition.times[k];
    double elements[kElements];
    element_mass_fractions(y.data(), elements);
    for (int e = 0; e < kElements; ++e) {
      EXPECT_NEAR(elements[e], elements0[e], 1e-9) << "element " << e << ", t = " << ignition.times[k];
    }
    // h0 is about 1e9 erg/g; 1e-8 of the sensible heat released is 2e2.
    EXPECT_NEAR(mixture_enthalpy(y.data()), h0, 1e3) << "t = " << ignition.times[k];
  }
  const std::vector<double>& burnt = ignition.run.y.back();
  EXPECT_GT(burnt[kTemperature], 2400.0);
  EXPECT_LT(burnt[O2] / y0[O2], 0.3);
  // Equilibrium: every species' net production is tiny against its gross
  // production by any one reaction (the reverse at the burnt state).
  Thermo th;
  thermo(burnt[kTemperature], th);
  double sigma = 0.0;
  for (int s = 0; s < kSpecies; ++s) sigma += burnt[s] / kSpeciesData[s].molar_mass;
  const double rho = model.pressure() / (kGasConstant * burnt[kTemperature] * sigma);
  double C[kSpecies], omega[kSpecies];
  for (int s = 0; s < kSpecies; ++s) C[s] = rho * burnt[s] / kSpeciesData[s].molar_mass;
  production_rates(burnt[kTemperature], th, C, omega);
  const double forward = 3.547e15 * std::pow(burnt[kTemperature], -0.406) *
                         std::exp(-1.6599e4 / (kGasConstantCalories * burnt[kTemperature])) *
                         C[H] * C[O2];  // H + O2 -> O + OH alone
  for (int s = 0; s < kSpecies; ++s) {
    EXPECT_LT(std::fabs(omega[s]), 1e-4 * forward) << kSpeciesData[s].name;
  }
}

}  // namespace
