// Batches of cells (CvodeBatchPort) on the stiff kinetics, each cell with the
// rate constants of its number and an initial state of its own:
//   direct   the batch on one thread against a loop over the cells calling
//            SUNDIALS directly, re-initialising one integrator per cell with
//            the same warm starts (CPU time, pairs taking turns, median ratio);
//   warm     steps and time per advance, warm starts against cold ones;
//   threads  T threads against the machine's own control: T independent
//            single-thread processes with C/T cells each (wall time).
// Usage: batch_bench [direct|warm|threads] [--cells C] [--steps S] [--dt DT]
//                    [--pairs P] [--threads T]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <cvodes/cvodes.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include "component/Halvane.h"
#include "framework/Framework.h"
#include "kinetics_model.h"
#include "neo/Component.h"
#include "neo/Services.h"
#include "ports/BatchProblemPort.h"
#include "ports/CvodeBatchPort.h"

namespace {

constexpr int kN = kinetics::Model::kSpecies;
const double kAtol[kN] = {1e-8, 1e-14, 1e-6};
constexpr double kReltol = 1e-6;

struct Options {
  std::string what = "direct";
  int cells = 2000;
  int steps = 20;
  double dt = 1.0;
  int pairs = 7;
  int threads = 8;
};

double now(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec + 1e-9 * ts.tv_nsec;
}

// Cells start at states of their own, some deep in the fast transient.
std::vector<double> initial_states(int cells, int first = 0) {
  std::vector<double> y(static_cast<size_t>(cells) * kN);
  for (int i = 0; i < cells; ++i) {
    const int c = first + i;
    const double share = 0.5 * ((c * 37) % 101) / 100.0;
    y[i * kN] = 1.0 - share;
    y[i * kN + 1] = 0.0;
    y[i * kN + 2] = share;
  }
  return y;
}

class Problem : public neo::cca::Component, public BatchProblemPort {
 public:
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(this, "BatchProblem", "BatchProblemPort");
  }
  int thread_safe() override { return 1; }
  int f_cell(int cell, int, double t, const double* y, double* ydot, void*) override {
    kinetics::Model m;
    m.set_cell(cell);
    m.rhs(t, y, ydot);
    return 0;
  }
  int dense_jac_cell(int cell, int N, double t, const double* y, const double*, double* J,
                     void*) override {
    kinetics::Model m;
    m.set_cell(cell);
    double* columns[kN] = {J, J + N, J + 2 * N};
    m.jacobian(t, y, columns);
    return 0;
  }
};

class Driver : public neo::cca::Component {
 public:
  void setServices(neo::cca::Services* services) override {
    services->registerUsesPort("solver", "CvodePort");
  }
};

// The component, reached as a driver reaches it.
struct ComponentSide {
  framework::Framework framework;
  CvodeBatchPort* batch = nullptr;
  explicit ComponentSide(int threads) {
    std::string error;
    framework.addInstance("driver", new Driver, error);
    auto* solver = new Halvane;
    framework.addInstance("solver", solver, error);
    framework.addInstance("problem", new Problem, error);
    framework.connect("driver", "solver", "solver", "ODESolver", error);
    auto* port = dynamic_cast<CvodePort*>(framework.services("driver")->getPort("solver"));
    batch = dynamic_cast<CvodeBatchPort*>(port);
    batch->use_batch_problem();
    framework.connect("solver", "BatchProblem", "problem", "BatchProblem", error);
    PropObj* prop = port->get_PropObj();
    prop->setProp("UseDefaultJac", 0);
    prop->setProp("reltol", kReltol);
    prop->setProp("PrintStats", 0);
    prop->setProp("BatchThreads", threads);
  }
  void setup(int cells, int first = 0) {
    batch->set_first_cell(first);
    if (batch->batch_setup(cells, kN, kAtol, nullptr) != 0) std::exit(1);
  }
};

// SUNDIALS called directly: one integrator re-initialised per cell, the same
// warm starts as the batch's.
struct DirectSide {
  SUNContext ctx = nullptr;
  void* cvode = nullptr;
  N_Vector start = nullptr, out = nullptr, tolerances = nullptr;
  SUNMatrix A = nullptr;
  SUNLinearSolver ls = nullptr;
  int cell = 0;
  std::vector<double> own, reached, warm;

  static int rhs(double t, N_Vector y, N_Vector ydot, void* self) {
    kinetics::Model m;
    m.set_cell(static_cast<DirectSide*>(self)->cell);
    m.rhs(t, NV_DATA_S(y), NV_DATA_S(ydot));
    return 0;
  }
  static int jac(double t, N_Vector y, N_Vector, SUNMatrix J, void* self, N_Vector, N_Vector,
                 N_Vector) {
    kinetics::Model m;
    m.set_cell(static_cast<DirectSide*>(self)->cell);
    m.jacobian(t, NV_DATA_S(y), SUNDenseMatrix_Cols(J));
    return 0;
  }
  explicit DirectSide(int cells) : own(kN, 0.0), reached(kN), warm(cells, 0.0) {
    SUNContext_Create(nullptr, &ctx);
    start = N_VMake_Serial(kN, own.data(), ctx);
    out = N_VMake_Serial(kN, reached.data(), ctx);
    tolerances = N_VNew_Serial(kN, ctx);
    std::copy(kAtol, kAtol + kN, NV_DATA_S(tolerances));
    cvode = CVodeCreate(CV_BDF, ctx);
    CVodeInit(cvode, rhs, 0.0, start);
    CVodeSetUserData(cvode, this);
    CVodeSVtolerances(cvode, kReltol, tolerances);
    CVodeSetMaxNumSteps(cvode, 500);
    A = SUNDenseMatrix(kN, kN, ctx);
    ls = SUNLinSol_Dense(start, A, ctx);
    CVodeSetLinearSolver(cvode, ls, A);
    CVodeSetJacFn(cvode, jac);
  }
  ~DirectSide() {
    CVodeFree(&cvode);
    SUNLinSolFree(ls);
    SUNMatDestroy(A);
    N_VDestroy(start);
    N_VDestroy(out);
    N_VDestroy(tolerances);
    SUNContext_Free(&ctx);
  }
  void advance(double t, double dt, double* y, int cells) {
    for (int c = 0; c < cells; ++c) {
      cell = c;
      N_VSetArrayPointer(y + c * kN, start);
      CVodeReInit(cvode, t, start);
      CVodeSetInitStep(cvode, warm[c]);
      CVodeSetMaxStep(cvode, 0.0);
      CVodeSetStopTime(cvode, t + dt);
      double tret = t;
      if (CVode(cvode, t + dt, out, &tret, CV_NORMAL) >= 0) {
        std::memcpy(y + c * kN, reached.data(), sizeof reached[0] * kN);
        CVodeGetCurrentStep(cvode, &warm[c]);
      } else {
        warm[c] = 0.0;
      }
    }
    N_VSetArrayPointer(own.data(), start);
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void direct(const Options& o) {
  std::vector<double> ratios;
  for (int p = 0; p < o.pairs; ++p) {
    double times[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const bool component_side = (k == 0) == (p % 2 == 0);
      std::vector<double> y = initial_states(o.cells);
      const double start = now(CLOCK_PROCESS_CPUTIME_ID);
      if (component_side) {
        ComponentSide side(1);
        side.setup(o.cells);
        for (int s = 0; s < o.steps; ++s) side.batch->advance(s * o.dt, o.dt, y.data(), nullptr);
        side.batch->batch_free();
      } else {
        DirectSide side(o.cells);
        for (int s = 0; s < o.steps; ++s) side.advance(s * o.dt, o.dt, y.data(), o.cells);
      }
      times[component_side ? 0 : 1] = now(CLOCK_PROCESS_CPUTIME_ID) - start;
    }
    ratios.push_back(times[0] / times[1]);
    std::printf("pair %d: batch %.4f s, direct %.4f s, ratio %.4f\n", p, times[0], times[1],
                ratios.back());
  }
  std::printf(
      "batch/direct on one thread, %d cells x %d advances of %g: median %.4f (min %.4f, "
      "max %.4f)\n",
      o.cells, o.steps, o.dt, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
}

void warm(const Options& o) {
  for (const bool warm_starts : {true, false}) {
    ComponentSide side(1);
    side.setup(o.cells);
    std::vector<double> y = initial_states(o.cells);
    std::vector<BatchCellResult> results(o.cells);
    long steps = 0, evaluations = 0, failures = 0;
    const double start = now(CLOCK_PROCESS_CPUTIME_ID);
    for (int s = 0; s < o.steps; ++s) {
      // A new batch forgets every step size: each advance starts cold.
      if (!warm_starts && s > 0) side.setup(o.cells);
      side.batch->advance(s * o.dt, o.dt, y.data(), results.data());
      for (const BatchCellResult& r : results) {
        steps += r.steps;
        evaluations += r.f_evaluations;
        failures += r.failures;
      }
    }
    const double seconds = now(CLOCK_PROCESS_CPUTIME_ID) - start;
    std::printf(
        "%s: %d cells x %d advances of %g: per cell and advance %.2f steps, %.2f f "
        "evaluations, %.3f failures; %.3f ms per advance\n",
        warm_starts ? "warm" : "cold", o.cells, o.steps, o.dt, double(steps) / o.cells / o.steps,
        double(evaluations) / o.cells / o.steps, double(failures) / o.cells / o.steps,
        1e3 * seconds / o.steps);
    side.batch->batch_free();
  }
}

// One process's share: cells first.. on one thread, or all of them on T.
void run_cells(int first, int cells, int threads, const Options& o) {
  ComponentSide side(threads);
  side.setup(cells, first);
  std::vector<double> y = initial_states(cells, first);
  for (int s = 0; s < o.steps; ++s) side.batch->advance(s * o.dt, o.dt, y.data(), nullptr);
  side.batch->batch_free();
}

void threads(const Options& o) {
  const int T = o.threads;
  std::vector<double> efficiency;
  for (int p = 0; p < o.pairs; ++p) {
    double start = now(CLOCK_MONOTONIC);
    run_cells(0, o.cells, T, o);
    const double threaded = now(CLOCK_MONOTONIC) - start;
    start = now(CLOCK_MONOTONIC);
    std::vector<pid_t> children;
    for (int k = 0; k < T; ++k) {
      const int first = static_cast<int>(static_cast<long>(o.cells) * k / T);
      const int end = static_cast<int>(static_cast<long>(o.cells) * (k + 1) / T);
      const pid_t child = fork();
      if (child == 0) {
        run_cells(first, end - first, 1, o);
        _exit(0);
      }
      children.push_back(child);
    }
    for (pid_t child : children) waitpid(child, nullptr, 0);
    const double processes = now(CLOCK_MONOTONIC) - start;
    efficiency.push_back(processes / threaded);
    std::printf("pair %d: %d threads %.4f s, %d processes %.4f s, efficiency %.3f\n", p, T,
                threaded, T, processes, efficiency.back());
  }
  std::printf(
      "threads against processes, %d cells x %d advances on %d: median efficiency %.3f "
      "(min %.3f, max %.3f)\n",
      o.cells, o.steps, T, median(efficiency),
      *std::min_element(efficiency.begin(), efficiency.end()),
      *std::max_element(efficiency.begin(), efficiency.end()));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? argv[++i] : "0"; };
    if (a == "--cells")
      o.cells = std::atoi(next());
    else if (a == "--steps")
      o.steps = std::atoi(next());
    else if (a == "--dt")
      o.dt = std::atof(next());
    else if (a == "--pairs")
      o.pairs = std::atoi(next());
    else if (a == "--threads")
      o.threads = std::atoi(next());
    else
      o.what = a;
  }
  if (o.what == "direct")
    direct(o);
  else if (o.what == "warm")
    warm(o);
  else if (o.what == "threads")
    threads(o);
  else {
    std::fprintf(stderr, "batch_bench: unknown case %s (direct, warm, threads)\n", o.what.c_str());
    return 2;
  }
  return 0;
}
