// halvane_bench: each case through the component and through SUNDIALS called
// directly, timed in interleaved pairs, with counters, allocations and peak
// memory of both sides. Prints the result tables as Markdown on standard
// output; progress goes to standard error.
//
//   halvane_bench [--pairs N] [--sample-seconds S] [--instructions] [--target R] [case...]
//       all cases when none; --instructions adds callgrind's instruction counts
//       for the cases that name a count of integrations for it; --target sets
//       every case's time target to R but the controls' (against another
//       SUNDIALS than the one the cases' own targets were set for)
//   halvane_bench --list
//   halvane_bench --probe CASE      one direct integration: its time and counters (for sizing)
//   halvane_bench --time CASE direct|component COUNT [TOLERANCE-FACTOR]
//       one side alone: CPU seconds per integration (of COUNT after an untimed
//       one; COUNT 0: of that one), counters and final state (for the
//       comparisons with other solvers, scripts/bench.sh)
//   halvane_bench --memory CASE     peak memory of each side alone
//   halvane_bench --child CASE direct|component [COUNT]
//       one side alone, as the memory figures run it (COUNT integrations, for profiling)
#include <alloca.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/Case.h"
#include "harness/ChildProcess.h"
#include "harness/Clock.h"
#include "harness/InstructionCount.h"
#include "harness/Ratios.h"
#include "report/Report.h"

namespace bench {
namespace {

// The stretch of work after which the two sides take turns, in small cases.
constexpr double kBlockSeconds = 0.005;

const Case* find_case(const std::string& id) {
  for (const Case& c : all_cases())
    if (c.id == id) return &c;
  return nullptr;
}

struct Sample {
  double cpu = 0, wall = 0;
  void add(double c, double w) {
    cpu += c;
    wall += w;
  }
};

// Runs `step` and adds its time to `into`.
template <class Step>
void time_step(Sample& into, Step step) {
  const double c0 = cpu_seconds(), w0 = wall_seconds();
  step();
  into.add(cpu_seconds() - c0, wall_seconds() - w0);
}

// Runs `step` with the stack `bytes` deeper than here. The installed SUNDIALS
// is built without optimisation and keeps its loop variables on the stack,
// and how their addresses fall against the vectors' (modulo 4 KiB) moves its
// large cases by several per cent: a direct side run 2 KiB deeper ran 6 %
// slower than itself. Each pair therefore runs both sides at one extra depth,
// and the pairs spread those depths over 4 KiB.
template <class Step>
__attribute__((noinline)) void at_stack_depth(size_t bytes, Step& step) {
  volatile char* pad = static_cast<char*>(alloca(bytes + 1));
  pad[0] = 0;
  step();
  pad[bytes] = 0;
}

Sample timed(Side& side, int integrations, bool& ok) {
  Sample s;
  time_step(s, [&] {
    for (int i = 0; i < integrations; ++i) ok = side.integrate(false).ok && ok;
  });
  return s;
}

// One pair: `n` integrations of each side, the two sides taking turns in
// short stretches so that the machine's drift hits both alike. A single
// integration (n = 1) alternates call by call: setup, each output, free;
// otherwise the sides alternate in blocks of `block` integrations.
// `direct_first` gives the order within each stretch, `depth` the extra
// stack depth of both sides (see at_stack_depth).
void timed_pair(Side& direct, Side* component, int n, int block, bool direct_first, size_t depth,
                Sample& d, Sample& c, bool& ok) {
  // Each stretch: both sides in the pair's order, at the pair's stack depth.
  auto both = [&](auto&& on_direct, auto&& on_component) {
    auto run_direct = [&] { at_stack_depth(depth, on_direct); };
    auto run_component = [&] { at_stack_depth(depth, on_component); };
    if (direct_first || !component) time_step(d, run_direct);
    if (component) time_step(c, run_component);
    if (!direct_first && component) time_step(d, run_direct);
  };
  if (n == 1) {
    both([&] { direct.begin(false); }, [&] { component->begin(false); });
    for (size_t k = 0; k < direct.outputs(); ++k)
      both([&] { direct.advance(k); }, [&] { component->advance(k); });
    both([&] { ok = direct.finish().ok && ok; }, [&] { ok = component->finish().ok && ok; });
    return;
  }
  for (int done = 0; done < n; done += block) {
    const int m = std::min(block, n - done);
    both(
        [&] {
          for (int i = 0; i < m; ++i) ok = direct.integrate(false).ok && ok;
        },
        [&] {
          for (int i = 0; i < m; ++i) ok = component->integrate(false).ok && ok;
        });
  }
}

// In the child process: one side, as many integrations as one timed sample
// holds, the last of them observed (counters and allocations).
int run_child(const std::string& id, const std::string& side_name, int count) {
  const Case* c = find_case(id);
  if (!c) return 2;
  std::unique_ptr<CaseSides> sides = c->make();
  Side* side = nullptr;
  Integration observed;
  if (side_name == "direct") {
    side = &sides->direct();
  } else {
    observed.error = sides->component_error();
    if (observed.error.empty()) side = &sides->component();
  }
  if (side) {
    const int n = count > 0                        ? count
                  : c->integrations_per_sample > 0 ? c->integrations_per_sample
                                                   : 1;
    bool ok = true;
    timed(*side, n - 1, ok);
    observed = side->integrate(true);
    observed.ok = observed.ok && ok;
  }
  write_child_report(observed);
  return 0;
}

// Under callgrind: one untimed integration, then `count` with collection on.
int run_counted(const std::string& id, const std::string& side_name, int count) {
  const Case* c = find_case(id);
  if (!c) return 2;
  std::unique_ptr<CaseSides> sides = c->make();
  Side* side = nullptr;
  if (side_name == "direct") {
    side = &sides->direct();
  } else {
    if (!sides->component_error().empty()) return 3;
    side = &sides->component();
  }
  bool ok = side->integrate(false).ok;
  toggle_instruction_collection();
  timed(*side, count, ok);
  toggle_instruction_collection();
  return ok ? 0 : 4;
}

// For the peers' comparisons: one side alone, one untimed integration, then
// `count` timed ones. Prints the CPU seconds per integration, the counters and
// the final state (small N) on one line.
int run_timed(const std::string& id, const std::string& side_name, int count, double tol_scale) {
  const Case* c = find_case(id);
  if (!c) return 2;
  std::unique_ptr<CaseSides> sides = c->make();
  if (tol_scale != 1.0) sides->scale_tolerances(tol_scale);
  Side* side = nullptr;
  if (side_name == "direct") {
    side = &sides->direct();
  } else {
    const std::string error = sides->component_error();
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 3;
    }
    side = &sides->component();
  }
  // COUNT 0 times the observed integration itself (for cases of many seconds).
  const double t_observed = cpu_seconds();
  const Integration observed = side->integrate(true);
  double seconds = cpu_seconds() - t_observed;
  if (!observed.ok) {
    std::fprintf(stderr, "%s\n", observed.error.c_str());
    return 4;
  }
  bool ok = true;
  if (count > 0) {
    const double t0 = cpu_seconds();
    timed(*side, count, ok);
    seconds = (cpu_seconds() - t0) / count;
  }
  std::printf("seconds %.9g checksum %.17g nst %ld nfe %ld nje %ld final", seconds,
              observed.checksum, observed.counters.nst, observed.counters.nfe,
              observed.counters.nje);
  for (double v : observed.final_state) std::printf(" %.17g", v);
  std::printf("\n");
  return ok ? 0 : 4;
}

// Each side in a process of its own, as the memory figures run it.
int memory(const std::string& id) {
  if (!find_case(id)) return 2;
  for (const char* side : {"direct", "component"}) {
    const ChildRun run = run_child_process({"--child", id, side});
    std::printf("%s %s: peak %ld KiB, %s\n", id.c_str(), side, run.peak_kib,
                run.error.empty() ? (run.observed.ok ? "ok" : run.observed.error.c_str())
                                  : run.error.c_str());
  }
  return 0;
}

int probe(const std::string& id) {
  const Case* c = find_case(id);
  if (!c) return 2;
  std::unique_ptr<CaseSides> sides = c->make();
  const double t0 = cpu_seconds();
  const Integration r = sides->direct().integrate(true);
  const double t = cpu_seconds() - t0;
  std::printf("%s: N %d, %.3f s, ok %d, NST %ld NFE %ld NNI %ld NETF %ld NJE/NPE %ld NLI %ld\n",
              id.c_str(), sides->size(), t, r.ok, r.counters.nst, r.counters.nfe, r.counters.nni,
              r.counters.netf, r.counters.nje, r.counters.nli);
  return r.ok ? 0 : 1;
}

CaseResult run_case(const Case& c, int pairs_override, double sample_seconds, bool instructions,
                    double target) {
  CaseResult r;
  r.id = c.id;
  r.label = c.label;
  r.time_target = target > 0 && c.id.rfind("control", 0) != 0 ? target : c.time_target;
  std::fprintf(stderr, "%s: ", c.id.c_str());

  // Each side once in a process of its own: peak memory, counters, allocations.
  const ChildRun direct = run_child_process({"--child", c.id, "direct"});
  const ChildRun component = run_child_process({"--child", c.id, "component"});
  r.direct = direct.observed;
  r.direct_peak_kib = direct.peak_kib;
  if (!direct.error.empty()) r.direct.error = direct.error;
  r.component = component.observed;
  r.component_peak_kib = component.peak_kib;
  if (!component.error.empty()) r.component.error = component.error;

  std::unique_ptr<CaseSides> sides = c.make();
  r.N = sides->size();
  r.component_error = sides->component_error();
  r.have_component = r.component_error.empty();

  // Small cases: warm both sides up, then fill each sample to the sample time.
  bool ok = true;
  int n = c.integrations_per_sample;
  int block = 1;
  if (n <= 0) {
    sides->direct().integrate(false);
    if (r.have_component) sides->component().integrate(false);
    const Sample one = timed(sides->direct(), 1, ok);
    const double t = std::max(one.cpu, 1e-6);
    n = std::max(1, static_cast<int>(std::ceil(sample_seconds / t)));
    block = std::max(1, static_cast<int>(std::lround(kBlockSeconds / t)));
  } else if (n > 1) {
    const Sample one = timed(sides->direct(), 1, ok);
    block = std::max(1, static_cast<int>(std::lround(kBlockSeconds / std::max(one.cpu, 1e-6))));
  }
  r.integrations_per_sample = n;

  const int pairs = pairs_override > 0 ? pairs_override : c.pairs;
  Side* component_side = r.have_component ? &sides->component() : nullptr;
  std::vector<double> cpu_ratios, wall_ratios;
  double direct_cpu = 0;
  for (int i = 0; i < pairs; ++i) {
    Sample d, k;
    // The order within a pair alternates, so that whatever the second of two
    // runs gains or loses from the first falls on both sides alike.
    const size_t depth = (static_cast<size_t>(i) * 4096 / pairs) & ~size_t{63};
    timed_pair(sides->direct(), component_side, n, block, i % 2 == 0, depth, d, k, ok);
    direct_cpu += d.cpu;
    if (component_side) {
      cpu_ratios.push_back(k.cpu / d.cpu);
      wall_ratios.push_back(k.wall / d.wall);
    }
    std::fprintf(stderr, ".");
  }
  r.timed_ok = ok;
  if (instructions && c.instruction_integrations > 0 && r.have_component) {
    std::string error;
    const int count = c.instruction_integrations;
    r.direct_instructions = count_instructions(c.id, "direct", count, error) / count;
    r.component_instructions = count_instructions(c.id, "component", count, error) / count;
    if (!error.empty()) std::fprintf(stderr, " (instructions: %s)", error.c_str());
  }
  r.direct_seconds_per_integration = direct_cpu / pairs / n;
  r.cpu_ratio = summarize(cpu_ratios);
  r.wall_ratio = summarize(wall_ratios);
  std::fprintf(stderr, " done\n");
  return r;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  // glibc moves its mmap threshold up after large blocks are freed, and then
  // serves later vectors from the heap at other alignments; the two sides
  // free in different orders, so the same vector ops ran at different speeds
  // on the two sides. A fixed threshold gives both sides page-aligned blocks.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  std::vector<std::string> ids;
  int pairs = 0;
  double sample_seconds = 0.25;
  bool instructions = false;
  double target = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--child" && i + 2 < argc)
      return run_child(argv[i + 1], argv[i + 2], i + 3 < argc ? std::atoi(argv[i + 3]) : 0);
    if (a == "--probe" && i + 1 < argc) return probe(argv[i + 1]);
    if (a == "--time" && i + 3 < argc)
      return run_timed(argv[i + 1], argv[i + 2], std::atoi(argv[i + 3]),
                       i + 4 < argc ? std::atof(argv[i + 4]) : 1.0);
    if (a == "--memory" && i + 1 < argc) return memory(argv[i + 1]);
    if (a == "--count-instructions" && i + 3 < argc)
      return run_counted(argv[i + 1], argv[i + 2], std::atoi(argv[i + 3]));
    if (a == "--list") {
      for (const Case& c : all_cases()) std::printf("%s\t%s\n", c.id.c_str(), c.label.c_str());
      return 0;
    }
    if (a == "--pairs" && i + 1 < argc) {
      pairs = std::atoi(argv[++i]);
    } else if (a == "--instructions") {
      instructions = true;
    } else if (a == "--sample-seconds" && i + 1 < argc) {
      sample_seconds = std::atof(argv[++i]);
    } else if (a == "--target" && i + 1 < argc) {
      target = std::atof(argv[++i]);
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else {
      if (!find_case(a)) {
        std::fprintf(stderr, "unknown case %s (see --list)\n", a.c_str());
        return 2;
      }
      ids.push_back(a);
    }
  }
  if (ids.empty())
    for (const Case& c : all_cases())
      if (c.in_full_run) ids.push_back(c.id);

  std::vector<CaseResult> results;
  for (const std::string& id : ids)
    results.push_back(run_case(*find_case(id), pairs, sample_seconds, instructions, target));
  print_report(results, stdout);
  return 0;
}
