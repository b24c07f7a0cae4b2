// The solver's statistics by name, read from its option arrays after a run:
// the counters NST ... LENIW and the linear solver's block (DENSE_NJE, ...),
// and the step sizes HU, HCUR, TCUR and the factor TOLSF.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PropObj;

namespace host {

struct Statistics {
  std::vector<std::pair<std::string, int64_t>> counters;
  std::vector<std::pair<std::string, double>> reals;
};

Statistics solver_statistics(PropObj& prop);
// The sensitivity system's counters (NFSE ...) after the others, when the
// solver computes sensitivities.
void add_sensitivity_statistics(const long* values, int length, Statistics& statistics);

}  // namespace host
