// The result tables, in Markdown.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "harness/Integration.h"
#include "harness/Ratios.h"

namespace bench {

struct CaseResult {
  std::string id, label;
  int N = 0;
  double time_target = 0;  // 0: no target of its own
  int integrations_per_sample = 0;
  bool timed_ok = false;
  bool have_component = false;
  std::string component_error;
  Integration direct, component;
  double direct_seconds_per_integration = 0;
  RatioSummary cpu_ratio, wall_ratio;
  long direct_peak_kib = -1, component_peak_kib = -1;
  double direct_instructions = -1, component_instructions = -1;  // per integration
};

void print_report(const std::vector<CaseResult>& results, FILE* out);

}  // namespace bench
