// The 1-D reacting-flow driver (examples/flow1d/): its transport keeps what
// the tube holds, and with the chemistry through the batch port the tube
// keeps its mass and every element's while a front burns through part of it.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "flow1d.h"
#include "flow1d_assembly.h"
#include "hydrogen_reactor.h"

namespace {

using hydrogen::kElements;
using hydrogen::kSpecies;
using hydrogen::kStateSize;

std::string lib_dir() {
  const char* dir = std::getenv("HALVANE_LIB_DIR");
  return dir != nullptr ? dir : ".";
}

// Sum over the cells of each of the state's components.
std::vector<double> totals(const flow1d::ReactingFlow& flow, int n) {
  std::vector<double> sum(n, 0.0);
  for (size_t i = 0; i < flow.state().size(); ++i) sum[i % n] += flow.state()[i];
  return sum;
}

TEST(ReactingFlow, TransportKeepsWhatTheTubeHolds) {
  flow1d::Tube tube;
  tube.cells = 80;
  flow1d::ReactingFlow flow(nullptr, tube, 3);
  for (int c = 0; c < tube.cells; ++c) {
    flow.cell(c)[0] = c == 20 ? 1.0 : 0.0;  // a spike
    flow.cell(c)[1] = 1.0 + 0.5 * std::sin(0.7 * c);
    flow.cell(c)[2] = 2.0;  // uniform: stays so
  }
  const std::vector<double> before = totals(flow, 3);
  for (int k = 0; k < 100; ++k) flow.transport(1e-5);  // 5 substeps each
  const std::vector<double> after = totals(flow, 3);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k], 1e-13 * tube.cells) << k;
  for (int c = 0; c < tube.cells; ++c) EXPECT_NEAR(flow.cell(c)[2], 2.0, 1e-14) << c;
  // The spike's centre was carried downstream, 50 cm/s times 1 ms: five
  // cells (diffusion, the upwind scheme's included, leaves the centre); it
  // spread, about six cells either side, far from the ends.
  double mean = 0.0;
  // (The ring's far side counts as upstream, where the tail went round.)
  for (int c = 0; c < tube.cells; ++c) mean += (c < 60 ? c : c - 80) * flow.cell(c)[0];
  EXPECT_NEAR(mean, 25.0, 1e-4);  // the 1e-7 of it past the seam
  EXPECT_LT(flow.cell(25)[0], 0.1);
}

// The tube of the tests: 80 cells at 800 K with a hot spot of 1200 K in the
// middle, set up on `threads` threads.
struct BurningTube {
  explicit BurningTube(int threads) : assembly(lib_dir()) {
    EXPECT_EQ(assembly.error(), "");
    if (!assembly.error().empty()) return;
    PropObj* store = assembly.solver()->get_PropObj();
    store->setProp("LinearSolver", std::string("DENSE"));
    store->setProp("UseDefaultJac", 0);
    store->setProp("reltol", 1.0e-6);
    store->setProp("BatchThreads", threads);
    ProblemSetupPort* problem = assembly.problem();
    EXPECT_EQ(problem->N(), kStateSize);
    tube.cells = 80;
    flow = std::make_unique<flow1d::ReactingFlow>(assembly.batch(), tube, kStateSize);
    for (int c = 0; c < tube.cells; ++c) {
      const double x = (c - 39.5) * tube.dx;
      EXPECT_EQ(problem->configure("temperature", 800.0 + 400.0 * std::exp(-x * x / 0.0025)), 0);
      problem->initial_values(flow->cell(c), atol.data());
    }
  }
  bool set_up() {
    return assembly.batch() != nullptr &&
           assembly.batch()->batch_setup(tube.cells, kStateSize, atol.data(), nullptr) == 0;
  }
  flow1d::Assembly assembly;
  flow1d::Tube tube;
  std::unique_ptr<flow1d::ReactingFlow> flow;
  std::vector<double> atol = std::vector<double>(kStateSize);
};

TEST(ReactingFlow, KeepsMassAndElementsWhileAFrontBurns) {
  BurningTube burning(0);
  ASSERT_TRUE(burning.set_up());
  flow1d::ReactingFlow& flow = *burning.flow;
  const flow1d::Tube& tube = burning.tube;
  auto elements = [&] {
    std::vector<double> sum(kElements, 0.0);
    for (int c = 0; c < tube.cells; ++c) {
      double z[kElements];
      hydrogen::element_mass_fractions(flow.cell(c), z);
      for (int e = 0; e < kElements; ++e) sum[e] += z[e];
    }
    return sum;
  };
  const std::vector<double> elements0 = elements();

  std::vector<BatchCellResult> results(tube.cells);
  for (int k = 0; k < 20; ++k) {
    ASSERT_EQ(flow.step(k * 1e-5, 1e-5, results.data()), 0) << "step " << k;
  }
  const std::vector<double> after = totals(flow, kStateSize);
  double mass = 0.0;
  for (int s = 0; s < kSpecies; ++s) mass += after[s];
  EXPECT_NEAR(mass, tube.cells, 1e-9 * tube.cells);
  const std::vector<double> elements1 = elements();
  for (int e = 0; e < kElements; ++e) {
    EXPECT_NEAR(elements1[e], elements0[e], 1e-9 * elements0[e]) << "element " << e;
  }
  // The hot spot burnt and its fronts ran out, but not through the tube.
  int burnt = 0;
  for (int c = 0; c < tube.cells; ++c) burnt += flow.cell(c)[hydrogen::kTemperature] > 1500.0;
  EXPECT_GT(burnt, 4);
  EXPECT_LT(burnt, tube.cells / 2);
}

// The hydrogen problem says any number of threads may call it at once: the
// tube comes out the same to the last bit on one thread and on several.
TEST(ReactingFlow, GivesTheSameBitsOnAnyNumberOfThreads) {
  std::vector<double> alone;
  for (int threads : {1, 2, 4}) {
    BurningTube burning(threads);
    ASSERT_TRUE(burning.set_up());
    EXPECT_EQ(burning.assembly.batch()->batch_threads(), threads);
    std::vector<BatchCellResult> results(burning.tube.cells);
    for (int k = 0; k < 10; ++k) {
      ASSERT_EQ(burning.flow->step(k * 1e-5, 1e-5, results.data()), 0) << "step " << k;
    }
    if (threads == 1) {
      alone = burning.flow->state();
    } else {
      EXPECT_EQ(burning.flow->state(), alone) << threads << " threads";
    }
  }
}

}  // namespace
