#include "report/Report.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace bench {

namespace {

std::string fmt(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string pair_of(long component, long direct) {
  return std::to_string(component) + " / " + std::to_string(direct);
}

std::string seconds(double s) {
  if (s >= 1.0) return fmt("%.2f s", s);
  if (s >= 1e-3) return fmt("%.2f ms", s * 1e3);
  return fmt("%.1f µs", s * 1e6);
}

std::string verdict(double value, double target) { return value <= target ? "met" : "**missed**"; }

std::string state_agreement(const CaseResult& r) {
  const double a = r.component.checksum, b = r.direct.checksum;
  if (a == b) return "identical";
  const double rel = std::fabs(a - b) / std::max(std::fabs(b), 1e-300);
  return fmt("differs, rel. %.1e", rel);
}

bool comparable(const CaseResult& r) { return r.have_component && r.component.ok && r.direct.ok; }

}  // namespace

void print_report(const std::vector<CaseResult>& results, FILE* out) {
  std::fprintf(out, "### Time, component to direct\n\n");
  std::fprintf(out,
               "| case | N | direct, one integration | samples | median ratio | min | max "
               "| wall-clock median | instructions, ratio | target |\n"
               "|---|---|---|---|---|---|---|---|---|---|\n");
  for (const CaseResult& r : results) {
    std::fprintf(out, "| %s | %d | %s | %d pairs × %d | ", r.label.c_str(), r.N,
                 seconds(r.direct_seconds_per_integration).c_str(), r.cpu_ratio.pairs,
                 r.integrations_per_sample);
    if (!comparable(r)) {
      std::fprintf(out, "— | — | — | — | — | component not run: %s |\n",
                   r.have_component ? r.component.error.c_str() : r.component_error.c_str());
      continue;
    }
    const std::string instructions =
        r.direct_instructions > 0 && r.component_instructions > 0
            ? fmt("%.4f", r.component_instructions / r.direct_instructions)
            : std::string("—");
    std::fprintf(
        out, "%.3f | %.3f | %.3f | %.3f | %s | %s |\n", r.cpu_ratio.median, r.cpu_ratio.min,
        r.cpu_ratio.max, r.wall_ratio.median, instructions.c_str(),
        r.time_target > 0
            ? (fmt("≤ %.2f: ", r.time_target) + verdict(r.cpu_ratio.median, r.time_target)).c_str()
            : "—");
  }

  std::fprintf(out, "\n### Counters, component / direct\n\n");
  std::fprintf(out,
               "| case | NST | NFE (difference) | NNI | NETF | NJE or NPE | NLI | final state |\n"
               "|---|---|---|---|---|---|---|---|\n");
  for (const CaseResult& r : results) {
    if (!comparable(r)) {
      const Integration& d = r.direct;
      std::fprintf(out, "| %s | — / %ld | — / %ld | — / %ld | — / %ld | — / %ld | — / %ld | %s |\n",
                   r.label.c_str(), d.counters.nst, d.counters.nfe, d.counters.nni, d.counters.netf,
                   d.counters.nje, d.counters.nli, d.ok ? "direct only" : d.error.c_str());
      continue;
    }
    const Counters& c = r.component.counters;
    const Counters& d = r.direct.counters;
    std::fprintf(out, "| %s | %s | %s (%+ld) | %s | %s | %s | %s | %s |\n", r.label.c_str(),
                 pair_of(c.nst, d.nst).c_str(), pair_of(c.nfe, d.nfe).c_str(), c.nfe - d.nfe,
                 pair_of(c.nni, d.nni).c_str(), pair_of(c.netf, d.netf).c_str(),
                 pair_of(c.nje, d.nje).c_str(), pair_of(c.nli, d.nli).c_str(),
                 state_agreement(r).c_str());
  }

  std::fprintf(out, "\n### Heap allocations, component / direct\n\n");
  std::fprintf(out,
               "| case | during the integration calls | of them the component's own | f "
               "evaluations in them | component's own per f evaluation | per integration, setup "
               "to free |\n|---|---|---|---|---|---|\n");
  for (const CaseResult& r : results) {
    const Integration& d = r.direct;
    const Integration& c = r.component;
    if (!comparable(r)) {
      std::fprintf(out, "| %s | — / %ld | — | — / %ld | — | — / %ld |\n", r.label.c_str(),
                   d.allocations_in_solve, d.rhs_in_solve, d.allocations_per_cycle);
      continue;
    }
    const long own = c.allocations_in_solve - d.allocations_in_solve;
    std::fprintf(
        out, "| %s | %s | %ld | %s | %s | %s |\n", r.label.c_str(),
        pair_of(c.allocations_in_solve, d.allocations_in_solve).c_str(), own,
        pair_of(c.rhs_in_solve, d.rhs_in_solve).c_str(),
        c.rhs_in_solve > 0 ? fmt("%.3g", static_cast<double>(own) / c.rhs_in_solve).c_str() : "—",
        pair_of(c.allocations_per_cycle, d.allocations_per_cycle).c_str());
  }

  std::fprintf(out, "\n### Peak resident memory, each side in a process of its own\n\n");
  std::fprintf(out,
               "| case | direct | component | difference | ratio | target ≤ 1.05 |\n"
               "|---|---|---|---|---|---|\n");
  for (const CaseResult& r : results) {
    const std::string d = r.direct_peak_kib > 0 ? fmt("%.1f MiB", r.direct_peak_kib / 1024.0) : "—";
    if (!comparable(r) || r.component_peak_kib <= 0 || r.direct_peak_kib <= 0) {
      std::fprintf(out, "| %s | %s | — | — | — | — |\n", r.label.c_str(), d.c_str());
      continue;
    }
    const double ratio = static_cast<double>(r.component_peak_kib) / r.direct_peak_kib;
    std::fprintf(out, "| %s | %s | %.1f MiB | %+.1f MiB | %.3f | %s |\n", r.label.c_str(),
                 d.c_str(), r.component_peak_kib / 1024.0,
                 (r.component_peak_kib - r.direct_peak_kib) / 1024.0, ratio,
                 verdict(ratio, 1.05).c_str());
  }
}

}  // namespace bench
