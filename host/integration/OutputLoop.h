// The integration to every output time, for a serial run and for one over
// ranks alike: the table on standard output, the CSV and HDF5 files, and the
// rows or fields the plot is drawn from. Under mpirun every rank solves and
// rank 0 alone writes, from the whole state gathered in the whole problem's
// order. A solve may stop short of its output time, at the stop time or at a
// root: a line says so, and the run goes on or ends there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/Run.h"
#include "host/assembly/Assembly.h"
#include "host/outputs/Hdf5File.h"
#include "host/outputs/OutputFile.h"
#include "host/outputs/Plot.h"
#include "host/outputs/Table.h"
#include "host/runfile/RunPlan.h"
#include "host/setup/SolverSetup.h"

namespace host {

class OutputLoop {
 public:
  // csv and h5 are open on the rank that writes, if asked for.
  OutputLoop(const RunPlan& plan, const RunOptions& options, const Assembly& assembly,
             SolverSetup& setup, OutputFile& csv, Hdf5File& h5)
      : plan(plan), options(options), assembly(assembly), setup(setup), csv(csv), h5(h5) {}

  // False, with the message on the rank that is to report it (a failure on
  // any rank is every rank's). The solver must be set up.
  bool run(std::string& error);

  // What the rank that writes keeps for the plot: the table and its shown
  // rows; for a problem on a grid, its shape and the whole state at the
  // outputs the plot shows.
  const Table& table() const { return *rows_table; }
  const std::vector<std::vector<double>>& shown_rows() const { return rows; }
  // Beyond the components the table shows, the whole state at each output,
  // when it fits the plot's budget; else empty.
  const std::vector<std::vector<double>>& whole_states() const { return states; }
  bool on_grid() const { return grid; }
  const GridShape& grid_shape() const { return shape; }
  // Where the grid's points lie, when the problem says (ProblemGridAxes).
  bool has_grid_axes() const { return has_axes; }
  const GridAxes& grid_axes() const { return axes; }
  const std::vector<double>& field_times() const { return picked_times; }
  const std::vector<std::vector<double>>& fields() const { return picked_states; }

 private:
  // One output's solution, and its derivative when asked for.
  struct Output {
    double reached = 0.0;  // on the integrator's axis
    const double* y = nullptr;
    double max_norm = 0.0;
    const double* dky = nullptr;
    const double* dydp = nullptr;  // the sensitivities, N per parameter, with [sensitivity]
  };

  // Whether this rank writes the table, the reports and the files.
  bool writes() const { return parallel == nullptr || parallel->rank() == 0; }
  // Collective under mpirun: whether `ok` holds on every rank.
  bool agreed(bool ok, std::string& error) const {
    return parallel != nullptr ? parallel->agree(ok, error) : ok;
  }
  // The table header, the files and the first row, from the whole initial state.
  bool start_output(const double* initial_y, std::string& error);
  // The solution after a solve that reached `reached`; local checks only.
  bool take_output(Output& output, std::string& error);
  // With [sensitivity]: dy/dp for each chosen parameter at the output.
  bool take_sensitivities(Output& output, std::string& error);
  // The rank's whole state: its own when serial, else gathered (rank 0 alone
  // receives it).
  void gather(Output& output);
  // One row of the table, the CSV and the HDF5 file.
  bool write_row(size_t row, const Output& output, std::string& error);
  // The row of an event of root function `root`: the table, the CSV file
  // (marked in its event column) and the HDF5 file's event datasets.
  bool write_event_row(const Output& output, int root, std::string& error);
  // At a root, with actions: the actions applied, the line of the root, the
  // solver restarted from the new state (unless an action stops the run),
  // and the event's row. Local checks only, but the restart.
  bool event(bool& stop, std::string& error);
  bool find_grid(std::string& error);
  void keep_field(size_t row, double t, const double* y);

  const RunPlan& plan;
  const RunOptions& options;
  const Assembly& assembly;
  SolverSetup& setup;
  OutputFile& csv;
  Hdf5File& h5;
  Parallel* parallel = assembly.parallel();
  double offset =
      plan.has_window ? plan.window_start : 0.0;  // the integrator's axis to the caller's
  bool keep_rows = false;
  bool keep_states = false;

  std::vector<double> whole_y0, whole_y, whole_dky;
  std::vector<double> event_y;  // the state an event's actions give
  std::vector<double> dydp;  // the sensitivities of the current output, one after the other
  std::unique_ptr<Table> rows_table;
  std::vector<std::vector<double>> rows;
  std::vector<std::vector<double>> states;
  bool grid = false;
  GridShape shape;
  bool has_axes = false;
  GridAxes axes;
  std::vector<size_t> picked_rows;
  std::vector<double> picked_times;
  std::vector<std::vector<double>> picked_states;
};

}  // namespace host
