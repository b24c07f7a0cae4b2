// The 1-D reacting flow (flow1d.h) as a program: a tube of 200 cells of
// stoichiometric hydrogen-air at 1 atm and 800 K with a hot spot of 1200 K in
// the middle, 100 time steps of 10 microseconds. The hot spot ignites within
// the first steps and two fronts run out from it; the cells ahead of them
// hardly react, those in them cost the solver most of its steps.
//
//   flow1d [--cold] [LIB_DIR]   (default: $HALVANE_LIB_DIR, else the build's lib/)
//
// Each cell starts an advance from the step size it ended the last one with
// (a warm start); --cold sets the batch up anew before every step, so that
// every advance starts cold, for comparison. The last line gives the solver's
// steps and the CPU time (all threads) per advance.
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flow1d.h"
#include "flow1d_assembly.h"

namespace {
double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + 1e-9 * ts.tv_nsec;
}
}  // namespace

int main(int argc, char** argv) {
  std::string lib_dir = FLOW1D_LIB_DIR;
  if (const char* env = std::getenv("HALVANE_LIB_DIR")) lib_dir = env;
  bool cold = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--cold") {
      cold = true;
    } else {
      lib_dir = argv[i];
    }
  }

  flow1d::Assembly assembly(lib_dir);
  if (!assembly.error().empty()) {
    std::fprintf(stderr, "flow1d: %s\n", assembly.error().c_str());
    return 1;
  }
  // The solver's settings go to its store before batch_setup reads them.
  PropObj* store = assembly.solver()->get_PropObj();
  store->setProp("LinearSolver", std::string("DENSE"));
  store->setProp("UseDefaultJac", 0);  // the problem's own Jacobian
  store->setProp("reltol", 1.0e-6);

  // The initial field, cell by cell, from the problem's own initial state.
  ProblemSetupPort* problem = assembly.problem();
  problem->configure("pressure", 1.0);
  const int n = problem->N();
  const flow1d::Tube tube;
  flow1d::ReactingFlow flow(assembly.batch(), tube, n);
  std::vector<double> atol(n);
  const double middle = 0.5 * tube.cells * tube.dx, width = 0.05;
  for (int c = 0; c < tube.cells; ++c) {
    const double x = (c + 0.5) * tube.dx - middle;
    problem->configure("temperature", 800.0 + 400.0 * std::exp(-(x * x) / (width * width)));
    problem->initial_values(flow.cell(c), atol.data());
  }

  if (assembly.batch()->batch_setup(tube.cells, n, atol.data(), nullptr) != 0) return 1;
  std::printf("%d cells on %d threads\n", tube.cells, assembly.batch()->batch_threads());
  std::printf("%10s %9s %6s %12s %12s %7s\n", "t (s)", "max T (K)", "burnt", "steps",
              "most steps", "failed");
  std::vector<BatchCellResult> results(tube.cells);
  const double dt = 1.0e-5;
  const int count = 100;
  long all_steps = 0;
  double seconds = 0.0;
  for (int k = 0; k < count; ++k) {
    if (cold && k > 0 &&
        assembly.batch()->batch_setup(tube.cells, n, atol.data(), nullptr) != 0)
      return 1;
    const double started = cpu_seconds();
    const int failed = flow.step(k * dt, dt, results.data());
    seconds += cpu_seconds() - started;
    if (failed < 0) return 1;
    for (int c = 0; c < tube.cells; ++c) all_steps += results[c].steps;
    if ((k + 1) % 10 != 0) continue;
    double max_t = 0.0;
    int burnt = 0;
    long steps = 0, most = 0;
    for (int c = 0; c < tube.cells; ++c) {
      const double T = flow.cell(c)[n - 1];
      max_t = std::max(max_t, T);
      burnt += T > 1500.0;
      steps += results[c].steps;
      most = std::max(most, results[c].steps);
    }
    std::printf("%10.2e %9.1f %6d %12ld %12ld %7d\n", (k + 1) * dt, max_t, burnt, steps, most,
                failed);
  }
  std::printf("%s starts: %.1f steps and %.3f ms of CPU time per advance (%d advances)\n",
              cold ? "cold" : "warm", static_cast<double>(all_steps) / count,
              1e3 * seconds / count, count);
  return 0;
}
