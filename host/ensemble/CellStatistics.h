// Each cell's steps and failures in an ensemble, read from the solver's
// counters after the cell's last solve and gathered on rank 0 in cell order,
// for the picture beside the cells' final states.
#pragma once

#include <string>
#include <vector>

#include "host/parallel/Parallel.h"
#include "ports/PropObj.h"

namespace host {

// Per cell: steps (NST), error test failures (NETF), convergence failures (NCFN).
inline constexpr int kCellStatistics = 3;

// The counters of the cell just integrated, into `out` (kCellStatistics
// values); zeros when the store hands out no counters.
void read_cell_statistics(PropObj& prop, double* out);

// Collective under mpirun: rank 0 receives every cell's counters (cell-major)
// from the ranks' runs of cells, `first` the first of this rank's. False with
// a message when the shares do not cover the cells.
bool gather_cell_statistics(Parallel* parallel, long cells, long first, std::vector<double>& local,
                            std::vector<double>& whole, std::string& error);

}  // namespace host
