// Each linear solver's block of the statistics reports: the labels its names
// give (ports/linear_solver_names.h) with the iopt positions the integrator
// writes them at (integrator/linear_solver_statistics.h). Neither side needs
// SUNDIALS, so a reader of the reports' numbers, like the host, includes only
// this.
#pragma once

#include <cstddef>

#include "integrator/classic_codes.h"
#include "integrator/linear_solver_statistics.h"
#include "ports/linear_solver_names.h"

struct StatisticsBlock {
  // One value line of the error statistics: label, then iopt[index].
  struct Line {
    const char* label;
    int index;
  };
  static constexpr int max_lines = linear_solvers::StatisticsNames::max_lines;

  const char* header;  // heads the block in the error statistics
  Line lines[max_lines];
  int line_count;
  // Final statistics: the iopt index of "nje", which ends the first line, or -1;
  // and whether a line of Krylov counts follows.
  int final_nje_index;
  bool final_krylov_line;
};

namespace linear_solver_statistics {

// Where each solver's numbers lie.
constexpr const cvode_classic::StatisticsPositions& positions(const linear_solvers::Dense&) {
  return cvode_classic::statistics_positions::dense;
}
constexpr const cvode_classic::StatisticsPositions& positions(const linear_solvers::Band&) {
  return cvode_classic::statistics_positions::band;
}
constexpr const cvode_classic::StatisticsPositions& positions(const linear_solvers::Diag&) {
  return cvode_classic::statistics_positions::diag;
}
// Every Krylov method fills SPGMR's block.
constexpr const cvode_classic::StatisticsPositions& positions(const linear_solvers::KrylovPort&) {
  return cvode_classic::statistics_positions::krylov;
}
constexpr const cvode_classic::StatisticsPositions& positions(const linear_solvers::Klu&) {
  return cvode_classic::statistics_positions::klu;
}

// The block of a solver, from its names and its positions.
template <class Names>
constexpr StatisticsBlock block() {
  constexpr const cvode_classic::StatisticsPositions& at = positions(Names{});
  static_assert(at.count == Names::statistics.line_count,
                "a solver's report labels and its positions must pair up");
  // The Krylov methods' counts get a line of their own in the final statistics.
  StatisticsBlock b{
      Names::statistics.header, {}, at.count, at.nje, linear_solvers::is_krylov<Names>};
  for (int i = 0; i < at.count; ++i) b.lines[i] = {Names::statistics.labels[i], at.position[i]};
  return b;
}

template <class Names>
inline constexpr StatisticsBlock block_of = block<Names>();

// The block of a linear-solver code; null for a code no solver has.
inline const StatisticsBlock* of(int code) {
  const StatisticsBlock* found = nullptr;
  linear_solvers::Rows::with_code(code, [&](auto row) {
    using Names = decltype(row);
    found = &block_of<Names>;
  });
  return found;
}

}  // namespace linear_solver_statistics
