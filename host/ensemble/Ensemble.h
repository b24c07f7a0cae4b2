// An ensemble run: one integration per cell, the problem's entry "cell" set
// to each cell's number in turn, the cells split over the ranks of an mpirun
// (each rank integrates its cells serially, one after another), and every
// cell's final state gathered on rank 0, in cell order, for the summary on
// standard output and the CSV file.
#pragma once

#include <string>
#include <vector>

#include "host/outputs/OutputFile.h"
#include "host/parallel/Parallel.h"
#include "host/runfile/RunPlan.h"
#include "ports/CvodePort.h"
#include "ports/ProblemSetupPort.h"
#include "ports/PropObj.h"

namespace host {

struct EnsembleRun {
  const RunPlan& plan;
  CvodePort* solver;
  ProblemSetupPort* problem;  // null: refused
  PropObj* prop;
  Parallel* parallel;  // null for a serial run
  OutputFile& csv;     // open on rank 0 only, if at all
  // Every cell's initial values and tolerances (the problem's, or the run file's).
  std::vector<double>& y0;
  std::vector<double>& atol;
  bool progress = false;        // --progress: lines also when standard error is no terminal
  std::string error_file = "";  // errfp: where the integrator writes its lines; empty for stdout
  // When not null, receives every cell's final state on rank 0 (cell-major,
  // N per cell), for the plot.
  std::vector<double>* finals = nullptr;
  // Whether each cell's steps and failures are gathered too (the same on
  // every rank); when `statistics` is not null it receives them on rank 0
  // (cell-major, kCellStatistics per cell), for the plot.
  bool cell_statistics = false;
  std::vector<double>* statistics = nullptr;
};

// False, with the message on the rank that is to report it, when a cell
// fails on any rank. `set_up` becomes true once the solver holds a setup, so
// that the caller frees it.
bool run_ensemble(const EnsembleRun& run, bool& set_up, std::string& error);

}  // namespace host
