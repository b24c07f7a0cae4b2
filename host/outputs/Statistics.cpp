#include "host/outputs/Statistics.h"

#include "component/linear_solver_statistics.h"
#include "integrator/classic_codes.h"
#include "ports/CvodeSensitivityPort.h"
#include "ports/PropObj.h"

namespace host {

namespace {

// The integrator's names for its general entries, by position.
struct Entry {
  const char* name;
  int index;
};
constexpr Entry kCounters[] = {
    {"NST", cvode_classic::NST},         {"NFE", cvode_classic::NFE},
    {"NSETUPS", cvode_classic::NSETUPS}, {"NNI", cvode_classic::NNI},
    {"NCFN", cvode_classic::NCFN},       {"NETF", cvode_classic::NETF},
    {"QU", cvode_classic::QU},           {"QCUR", cvode_classic::QCUR},
    {"LENRW", cvode_classic::LENRW},     {"LENIW", cvode_classic::LENIW}};
constexpr Entry kReals[] = {{"HU", cvode_classic::HU},
                            {"HCUR", cvode_classic::HCUR},
                            {"TCUR", cvode_classic::TCUR},
                            {"TOLSF", cvode_classic::TOLSF}};
// The code of iter = "NEWTON": only then does the linear solver write its block.
constexpr int kNewton = 1;

}  // namespace

Statistics solver_statistics(PropObj& prop) {
  Statistics statistics;
  long* iopt = nullptr;
  double* ropt = nullptr;
  int length = 0;
  if (prop.getProp("iopt", iopt, &length) != 0 || iopt == nullptr) return statistics;
  if (prop.getProp("ropt", ropt, &length) != 0 || ropt == nullptr) return statistics;
  for (const Entry& entry : kCounters)
    statistics.counters.emplace_back(entry.name, iopt[entry.index]);
  for (const Entry& entry : kReals) statistics.reals.emplace_back(entry.name, ropt[entry.index]);
  if (prop.getProp("iter") != kNewton) return statistics;
  const StatisticsBlock* block = linear_solver_statistics::of(prop.getProp("LinearSolver"));
  if (block == nullptr) return statistics;
  for (int i = 0; i < block->line_count; ++i) {
    std::string name = block->lines[i].label;  // "DENSE_NJE = "
    name = name.substr(0, name.find(' '));
    statistics.counters.emplace_back(name, iopt[block->lines[i].index]);
  }
  return statistics;
}

void add_sensitivity_statistics(const long* values, int length, Statistics& statistics) {
  for (int i = 0; values != nullptr && i < length && i < kSensitivityStatistics; ++i) {
    statistics.counters.emplace_back(kSensitivityStatisticNames[i], values[i]);
  }
}

}  // namespace host
