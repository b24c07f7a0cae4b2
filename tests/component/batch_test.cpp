// Batches of cells through CvodeBatchPort on the stiff kinetics, each cell
// with the rate constants of its index: the same bits at any number of
// threads and for each cell advanced alone, faulty cells among good ones,
// and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "kinetics_model.h"
#include "neo/Component.h"
#include "neo/Services.h"
#include "ports/BatchProblemPort.h"
#include "ports/CvodeBatchPort.h"
#include "support/captured_output.h"

namespace halvane_test {
namespace {

constexpr int kN = kinetics::Model::kSpecies;

// The kinetics with the rate constants of each cell's index. Cells listed in
// always_failing fail every evaluation; those in failing_once fail the first
// evaluation of each advance.
class BatchKinetics : public neo::cca::Component, public BatchProblemPort {
 public:
  BatchKinetics() : evaluations(64) {}
  void setServices(neo::cca::Services* services) override {
    services->addProvidesPort(this, "problem", "BatchProblemPort");  // as the harness connects it
  }
  int thread_safe() override { return safe; }
  int f_cell(int cell, int N, double t, const double* y, double* ydot, void*) override {
    EXPECT_EQ(N, kN);
    if (listed(always_failing, cell)) return -1;
    if (listed(failing_once, cell) && evaluations[cell]++ == 0) return -1;
    model(cell).rhs(t, y, ydot);
    return 0;
  }
  int dense_jac_cell(int cell, int N, double t, const double* y, const double*, double* J,
                     void*) override {
    double* columns[kN] = {J, J + N, J + 2 * N};
    model(cell).jacobian(t, y, columns);
    return 0;
  }
  // KLU: the whole 3 x 3 pattern, row by row.
  long sparse_nnz(int N) override { return sparse ? static_cast<long>(N) * N : 0; }
  void sparse_pattern(int N, long, long* row_starts, long* columns) override {
    for (int i = 0; i <= N; ++i) row_starts[i] = static_cast<long>(i) * N;
    for (int k = 0; k < N * N; ++k) columns[k] = k % N;
    if (bad_pattern) columns[1] = columns[0];  // not rising
  }
  int sparse_jac_cell(int cell, int N, double t, const double* y, const double* fy, double* values,
                      void* f_data) override {
    double J[kN * kN] = {};
    dense_jac_cell(cell, N, t, y, fy, J, f_data);
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) values[i * N + j] = J[j * N + i];
    return 0;
  }
  void new_advance() { std::fill(evaluations.begin(), evaluations.end(), 0); }

  int safe = 1;
  bool sparse = false;
  bool bad_pattern = false;
  std::vector<int> always_failing, failing_once;

 private:
  kinetics::Model model(int cell) const {
    kinetics::Model m;
    m.set_cell(cell);
    return m;
  }
  static bool listed(const std::vector<int>& cells, int cell) {
    for (int c : cells)
      if (c == cell) return true;
    return false;
  }
  std::vector<int> evaluations;  // per cell; each touched by one thread at a time
};

// The advances every run below makes, as a flow code's time steps: the
// first across the fast transient.
const std::vector<double> kTimes = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
// Short ones, where a warm start saves the most: the cells' rates change
// little from one to the next.
const std::vector<double> kShortTimes = {0, 1e-2, 2e-2, 3e-2, 4e-2, 5e-2, 6e-2, 7e-2, 8e-2};

std::vector<double> initial_states(int cells) {
  std::vector<double> y(static_cast<size_t>(cells) * kN, 0.0);
  for (int c = 0; c < cells; ++c) {
    y[c * kN] = 1.0 - 1e-3 * (c % 7);
    y[c * kN + 2] = 1e-3 * (c % 7);
  }
  return y;
}

struct Outcome {
  std::vector<double> y;
  std::vector<BatchCellResult> results;  // of every advance, one after the other
  std::vector<int> failed;               // of the last advance
  std::vector<int> failed_counts;        // of every advance
  int threads = 0;
};

class Driver {
 public:
  explicit Driver(BatchKinetics* problem, int threads = 1, const char* word = "DENSE") {
    port = dynamic_cast<CvodeBatchPort*>(h.port);
    EXPECT_NE(port, nullptr);
    port->use_batch_problem();
    this->problem = h.connect("BatchProblem", problem);
    h.props().setProp("LinearSolver", std::string(word));
    h.props().setProp("UseDefaultJac", 0);
    h.props().setProp("reltol", 1e-6);
    h.props().setProp("BatchThreads", threads);
  }

  // With first_cell, the batch's cells are cells first_cell, first_cell + 1, ...
  // to the problem.
  Outcome run(int cells, std::vector<double> y, int first_cell = 0,
              const std::vector<double>& times = kTimes) {
    Outcome r;
    if (first_cell != 0) port->set_first_cell(first_cell);
    const double atol[kN] = {1e-8, 1e-14, 1e-6};
    EXPECT_EQ(port->batch_setup(cells, kN, atol, nullptr), 0);
    r.threads = port->batch_threads();
    std::vector<BatchCellResult> results(cells);
    for (size_t i = 0; i + 1 < times.size(); ++i) {
      problem->new_advance();
      r.failed_counts.push_back(
          port->advance(times[i], times[i + 1] - times[i], y.data(), results.data()));
      r.results.insert(r.results.end(), results.begin(), results.end());
    }
    const int* failed = nullptr;
    int count = 0;
    port->failed_cells(failed, count);
    r.failed.assign(failed, failed + count);
    port->batch_free();
    r.y = y;
    return r;
  }

  Harness h;
  CvodeBatchPort* port = nullptr;
  BatchKinetics* problem = nullptr;
};

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

void expect_same_results(const BatchCellResult& a, const BatchCellResult& b, const char* what) {
  EXPECT_EQ(a.result, b.result) << what;
  EXPECT_EQ(a.attempts, b.attempts) << what;
  EXPECT_EQ(a.steps, b.steps) << what;
  EXPECT_EQ(a.f_evaluations, b.f_evaluations) << what;
  EXPECT_EQ(a.failures, b.failures) << what;
  EXPECT_EQ(std::memcmp(&a.next_step, &b.next_step, sizeof(double)), 0) << what;
}

constexpr int kCells = 48;

TEST(Batch, TheSameBitsOnOneTwoAndFourThreadsAndForEachCellAlone) {
  const Outcome one = Driver(new BatchKinetics, 1).run(kCells, initial_states(kCells));
  ASSERT_EQ(one.threads, 1);
  for (const int threads : {2, 4}) {
    const Outcome many = Driver(new BatchKinetics, threads).run(kCells, initial_states(kCells));
    EXPECT_EQ(many.threads, threads);
    EXPECT_TRUE(same_bits(many.y, one.y)) << threads << " threads";
    for (size_t i = 0; i < one.results.size(); ++i)
      expect_same_results(many.results[i], one.results[i], "threads");
  }
  const std::vector<double> start = initial_states(kCells);
  const size_t advances = kTimes.size() - 1;
  for (int c = 0; c < kCells; ++c) {
    const Outcome alone = Driver(new BatchKinetics)
                              .run(1, std::vector<double>(&start[c * kN], &start[c * kN + kN]), c);
    EXPECT_TRUE(same_bits(alone.y, std::vector<double>(&one.y[c * kN], &one.y[c * kN + kN])))
        << "cell " << c;
    for (size_t a = 0; a < advances; ++a)
      expect_same_results(alone.results[a], one.results[a * kCells + c], "alone");
  }
  // The answer itself: mass is kept, and every advance but the first started warm.
  for (int c = 0; c < kCells; ++c)
    EXPECT_NEAR(one.y[c * kN] + one.y[c * kN + 1] + one.y[c * kN + 2], 1.0, 1e-6);
  for (size_t i = 0; i < one.results.size(); ++i) {
    EXPECT_EQ(one.results[i].result, 0);
    EXPECT_EQ(one.results[i].attempts, 1);
    EXPECT_GT(one.results[i].next_step, 0.0);
  }
}

// Each linear solver a batch takes: the same bits on one and on four
// threads, and the answer of the dense solver's built-in kernels within the
// tolerance.
TEST(Batch, EveryLinearSolverOfABatchGivesTheSameBitsOnAnyThreads) {
  const Outcome reference = Driver(new BatchKinetics).run(kCells, initial_states(kCells));
  struct Case {
    const char* solver;
    const char* algebra;
  };
  for (const Case& k : {Case{"DENSE", "LAPACK"}, Case{"KLU", "BUILTIN"}}) {
    SCOPED_TRACE(k.solver + std::string(" ") + k.algebra);
    std::vector<Outcome> runs;
    for (const int threads : {1, 4}) {
      auto* problem = new BatchKinetics;
      problem->sparse = true;
      Driver batch(problem, threads, k.solver);
      batch.h.props().setProp("LinearAlgebra", std::string(k.algebra));
      runs.push_back(batch.run(kCells, initial_states(kCells)));
    }
    EXPECT_TRUE(same_bits(runs[0].y, runs[1].y));
    for (size_t i = 0; i < reference.y.size(); ++i)
      EXPECT_NEAR(runs[0].y[i], reference.y[i], 1e-4 * std::fabs(reference.y[i]) + 1e-10);
    for (const BatchCellResult& r : runs[0].results) EXPECT_EQ(r.result, 0);
  }
}

TEST(Batch, WarmStartsTakeFewerEvaluationsThanColdOnes) {
  // The same advances, each from a new batch (cold) or from one batch (warm).
  const std::vector<double>& times = kShortTimes;
  const Outcome warm = Driver(new BatchKinetics).run(kCells, initial_states(kCells), 0, times);
  long warm_evaluations = 0, cold_evaluations = 0;
  std::vector<double> y = initial_states(kCells);
  for (size_t i = 0; i + 1 < times.size(); ++i) {
    Driver batch(new BatchKinetics);
    const double atol[kN] = {1e-8, 1e-14, 1e-6};
    ASSERT_EQ(batch.port->batch_setup(kCells, kN, atol, nullptr), 0);
    std::vector<BatchCellResult> results(kCells);
    ASSERT_EQ(batch.port->advance(times[i], times[i + 1] - times[i], y.data(), results.data()), 0);
    for (int c = 0; c < kCells; ++c) {
      cold_evaluations += results[c].f_evaluations;
      warm_evaluations += warm.results[i * kCells + c].f_evaluations;
    }
  }
  EXPECT_LT(warm_evaluations, cold_evaluations);
  // Both within the integration's accuracy (reltol 1e-6, the atol of each
  // species, errors adding up over the advances), not to the bit.
  const double atol[kN] = {1e-8, 1e-14, 1e-6};
  for (size_t i = 0; i < y.size(); ++i)
    EXPECT_NEAR(warm.y[i], y[i], 1e-4 * std::fabs(y[i]) + 10.0 * atol[i % kN]);
}

// A faulty cell among good ones: the others' bits are those of a run without
// it, it is retried, and it is reported (or not) by what its last attempt gave.
TEST(Batch, AFaultyCellDoesNotStopTheOthers) {
  const Outcome clean = Driver(new BatchKinetics, 2).run(kCells, initial_states(kCells));
  struct Case {
    const char* name;
    bool always;  // fails every evaluation, or only the first of each advance
    int result;
    int attempts;
  };
  const Case cases[] = {
      {"failing for good", true, -6, BatchEngine::kAttempts},  // CONV_FAILURE
      {"failing once per advance", false, 0, 2},
  };
  constexpr int kFaulty = 17;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto* problem = new BatchKinetics;
    (k.always ? problem->always_failing : problem->failing_once).push_back(kFaulty);
    const Outcome run = Driver(problem, 2).run(kCells, initial_states(kCells));
    const std::vector<double> start = initial_states(kCells);
    for (int c = 0; c < kCells; ++c) {
      const double* expected = c == kFaulty && k.always ? &start[c * kN] : &clean.y[c * kN];
      if (c != kFaulty || k.always) {
        EXPECT_EQ(std::memcmp(&run.y[c * kN], expected, sizeof(double) * kN), 0) << "cell " << c;
      }
    }
    for (size_t i = 0; i + 1 < kTimes.size(); ++i) {
      const BatchCellResult& r = run.results[i * kCells + kFaulty];
      EXPECT_EQ(r.result, k.result);
      EXPECT_EQ(r.attempts, k.attempts);
      EXPECT_EQ(run.failed_counts[i], k.always ? 1 : 0);
    }
    EXPECT_EQ(run.failed, k.always ? std::vector<int>{kFaulty} : std::vector<int>{});
  }
}

TEST(Batch, AProblemThatCannotTakeThreadsRunsOnOne) {
  auto* problem = new BatchKinetics;
  problem->safe = 0;
  const Outcome run = Driver(problem, 4).run(kCells, initial_states(kCells));
  EXPECT_EQ(run.threads, 1);
}

TEST(Batch, SetServicesDeclaresNothingNewAndUseBatchProblemDeclaresItsPortOnce) {
  Harness h;
  EXPECT_FALSE(h.solver_services->hasUsesPort("BatchProblem"));
  auto* batch = dynamic_cast<CvodeBatchPort*>(h.port);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->batch_threads(), 0);
  const size_t before = h.solver_services->calls().size();
  EXPECT_EQ(batch->use_batch_problem(), 0);
  EXPECT_EQ(batch->use_batch_problem(), 0);
  EXPECT_EQ(std::vector<std::string>(h.solver_services->calls().begin() + before,
                                     h.solver_services->calls().end()),
            std::vector<std::string>{"registerUsesPort BatchProblem BatchProblemPort"});
}

TEST(Batch, RefusesWithOneLine) {
  struct Case {
    const char* name;
    void (*arrange)(Driver&);
    int cells;
    const char* line;
  };
  const Case cases[] = {
      {"no cells", [](Driver&) {}, 0,
       "batch_setup: 0 cells of 3 equations: both must be 1 or more; the batch was not set up."},
      {"BAND", [](Driver& b) { b.h.props().setProp("LinearSolver", std::string("BAND")); }, 4,
       "batch_setup: the linear solver BAND does not work on a batch (DENSE or KLU): the batch "
       "was not set up."},
      {"SPGMR", [](Driver& b) { b.h.props().setProp("LinearSolver", std::string("SPGMR")); }, 4,
       "batch_setup: the linear solver SPGMR does not work on a batch (DENSE or KLU): the batch "
       "was not set up."},
      {"negative threads", [](Driver& b) { b.h.props().setProp("BatchThreads", -1); }, 4,
       "batch_setup: BatchThreads must be 0 or more: the batch was not set up."},
      {"negative reltol", [](Driver& b) { b.h.props().setProp("reltol", -1.0); }, 4,
       "batch_setup: the store holds a rejected setting (lmm, LinearAlgebra, reltol or abstol): "
       "the batch was not set up."},
      {"KLU without a sparse Jacobian",
       [](Driver& b) { b.h.props().setProp("LinearSolver", std::string("KLU")); }, 4,
       "batch_setup: KLU needs the problem's sparse Jacobian, and sparse_nnz gave 0 (1 to N * N "
       "for N = 3): the batch was not set up."},
      {"KLU with a pattern that is none",
       [](Driver& b) {
         b.h.props().setProp("LinearSolver", std::string("KLU"));
         b.problem->sparse = b.problem->bad_pattern = true;
       },
       4,
       "batch_setup: the problem's sparse pattern is not one (row starts from 0, never falling, "
       "ending at sparse_nnz; columns rising within each row, in 0..N-1): the batch was not set "
       "up."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Driver b(new BatchKinetics);
    k.arrange(b);
    const CapturedOutput out =
        capture_output([&] { EXPECT_EQ(b.port->batch_setup(k.cells, kN, nullptr, nullptr), -1); });
    EXPECT_EQ(out.err, std::string(k.line) + "\n");
    EXPECT_EQ(out.out, "");
    EXPECT_EQ(b.port->batch_threads(), 0);
  }
}

TEST(Batch, WithoutItsPortOrASetupNothingRuns) {
  Harness h;
  auto* batch = dynamic_cast<CvodeBatchPort*>(h.port);
  batch->use_batch_problem();
  std::vector<double> y = initial_states(2);
  struct Case {
    const char* name;
    int (*call)(CvodeBatchPort*, double*);
    const char* line;
  };
  const Case cases[] = {
      {"setup without a port",
       [](CvodeBatchPort* p, double*) { return p->batch_setup(2, kN, nullptr, nullptr); },
       "framework: uses port \"BatchProblem\" of instance \"solver\" is not connected\n"
       "batch_setup: no BatchProblemPort is connected to \"BatchProblem\": the batch was not set "
       "up."},
      {"advance without a batch",
       [](CvodeBatchPort* p, double* y) { return p->advance(0.0, 1.0, y, nullptr); },
       "advance: no batch is set up."},
  };
  for (const Case& k : cases) {
    const CapturedOutput out = capture_output([&] { EXPECT_EQ(k.call(batch, y.data()), -1); });
    EXPECT_EQ(out.err, std::string(k.line) + "\n") << k.name;
  }
}

TEST(Batch, AdvanceRefusesABadStepOrANullState) {
  Driver b(new BatchKinetics);
  ASSERT_EQ(b.port->batch_setup(2, kN, nullptr, nullptr), 0);
  std::vector<double> y = initial_states(2);
  const std::vector<double> before = y;
  struct Case {
    double t, dt;
    bool null_state;
    const char* line;
  };
  const Case cases[] = {
      {0.0, 0.0, false, "advance: t = 0 and dt = 0: both must be finite, and dt positive."},
      {0.0, -1.0, false, "advance: t = 0 and dt = -1: both must be finite, and dt positive."},
      {NAN, 1.0, false, "advance: t = nan and dt = 1: both must be finite, and dt positive."},
      {0.0, INFINITY, false, "advance: t = 0 and dt = inf: both must be finite, and dt positive."},
      {0.0, 1.0, true, "advance: the cells' state is a null pointer."},
  };
  for (const Case& k : cases) {
    const CapturedOutput out = capture_output([&] {
      EXPECT_EQ(b.port->advance(k.t, k.dt, k.null_state ? nullptr : y.data(), nullptr), -1);
    });
    EXPECT_EQ(out.err, std::string(k.line) + "\n");
  }
  EXPECT_TRUE(same_bits(y, before));
}

}  // namespace
}  // namespace halvane_test
