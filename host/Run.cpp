#include "host/Run.h"

#include <cstdio>
#include <new>
#include <vector>

#include "host/assembly/Assembly.h"
#include "host/ensemble/Ensemble.h"
#include "host/ensemble/ensemble_messages.h"
#include "host/integration/OutputLoop.h"
#include "host/messages.h"
#include "host/outputs/Hdf5File.h"
#include "host/outputs/OutputFile.h"
#include "host/outputs/OutputTargets.h"
#include "host/outputs/Plot.h"
#include "host/parallel/Parallel.h"
#include "host/runfile/RunPlan.h"
#include "host/setup/SolverSetup.h"
#include "integrator/classic_codes.h"
#include "properties/property_schema.h"

namespace host {

namespace {

// Whether the run file asks for a task that stops at "tstop".
bool stops_at_a_stop_time(const RunPlan& plan) {
  const properties::PropertyKey& itask = properties::schema_row("itask");
  for (const SolverSetting& setting : plan.solver) {
    if (setting.key == itask.key && cvode_classic::is_stop_time_task(itask.code_of(setting.word)))
      return true;
  }
  return false;
}

// An ensemble's cells, or the set-up solver to every output time.
// `finals` and `statistics` (when not null) receive an ensemble's final
// states and its cells' steps and failures, for the plot.
bool integrate(const RunPlan& plan, const RunOptions& options, Assembly& assembly,
               SolverSetup& setup, OutputLoop& loop, OutputFile& csv, std::vector<double>* finals,
               std::vector<double>* statistics, std::string& error) {
  if (plan.ensemble_cells > 0) {
    // Every rank gathers the cells' counters when a plot is asked for.
    return run_ensemble({plan, assembly.solver(), assembly.problem(), setup.prop(),
                         assembly.parallel(), csv, setup.y0(), setup.atol(), options.progress,
                         setup.error_file(), finals, !options.plot_path.empty(), statistics},
                        assembly.solver_set_up, error);
  }
  // A setup that fails on one rank stops every rank before the first solve.
  Parallel* parallel = assembly.parallel();
  const bool set_up = setup.set_up(error);
  if (!(parallel != nullptr ? parallel->agree(set_up, error) : set_up)) return false;
  return loop.run(error);
}

// Where the run in progress keeps its failing line instead of writing it
// (RunOptions::failure); null: standard error.
std::string* failure_line = nullptr;

int report(const std::string& error, int status = kRunFailed) {
  std::fflush(stdout);
  // Under mpirun, the rank that is to say why; the others stop quietly.
  if (error.empty()) return status;
  if (failure_line != nullptr) {
    *failure_line = error;
    return status;
  }
  std::fprintf(stderr, "%s: %s\n", messages::kProgram, error.c_str());
  std::fflush(stderr);
  return status;
}

int usage_error(const std::string& error) { return report(error, kUsageError); }

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run_once(const RunOptions& options) {
  std::string error;
  Parallel* parallel = options.parallel;
  // Under mpirun every rank stops when one fails, and one line says why: the
  // checks every rank makes alike are reported by rank 0, the others by the
  // lowest rank that failed.
  const bool writes = parallel == nullptr || parallel->rank() == 0;
  auto once = [&](const std::string& text) { return writes ? text : std::string(); };
  auto agreed = [&](bool ok) { return parallel != nullptr ? parallel->agree(ok, error) : ok; };
  const PlotFormat format = plot_format(options.plot_path);
  if (!options.plot_path.empty() && format == PlotFormat::Unknown) {
    return usage_error(once(host::format(messages::kPlotExtension, options.plot_path.c_str())));
  }
  if (!check_output_targets(
          options.run_file,
          {{"--csv", options.csv_path}, {"--plot", options.plot_path}, {"--h5", options.h5_path}},
          error)) {
    return usage_error(once(error));
  }

  RunPlan plan;
  if (!agreed(read_run_file(options.run_file, plan, error))) return report(error);
  // A cell that stopped short of the last output time would have no final
  // state to gather.
  if (plan.ensemble_cells > 0 && (plan.events.has_roots || stops_at_a_stop_time(plan))) {
    return report(once(at(plan, plan.ensemble_line, "ensemble.cells", messages::kEnsembleNoStops)));
  }
  if (plan.ensemble_cells > 0 && !options.h5_path.empty()) {
    return report(once(messages::kEnsembleNoH5));
  }

  Assembly assembly(plan, options);
  SolverSetup setup(plan, assembly);
  OutputFile csv, picture;
  Hdf5File h5;
  OutputLoop loop(plan, options, assembly, setup, csv, h5);
  // Opened first, so that an unwritable target stops the run before it
  // starts; by rank 0 alone, which writes them.
  bool opened = true;
  if (writes) {
    opened = (options.csv_path.empty() || csv.open(options.csv_path, error)) &&
             (options.h5_path.empty() || h5.open(options.h5_path, error)) &&
             (options.plot_path.empty() || picture.open(options.plot_path, error));
  }
  if (!agreed(opened)) return report(error);

  std::vector<double> finals, statistics;
  const bool ok = agreed(assembly.assemble(error)) && agreed(setup.configure(error)) &&
                  agreed(integrate(plan, options, assembly, setup, loop, csv,
                                   picture.is_open() ? &finals : nullptr,
                                   picture.is_open() ? &statistics : nullptr, error));
  assembly.teardown();
  if (!ok) return report(error);

  bool written = true;
  if (picture.is_open() && plan.ensemble_cells > 0) {
    const int n = setup.whole_n();
    PlotData data = ensemble_plot(format, base_name(plan.file), plan.ensemble_cells, n,
                                  plan.times.back(), finals);
    add_cell_statistics(data, plan.ensemble_cells, statistics);
    written = draw_plot(data, picture, error);
  } else if (picture.is_open() && loop.on_grid()) {
    FieldPlotData data;
    data.format = format;
    data.title = base_name(plan.file);
    data.shape = loop.grid_shape();
    data.has_axes = loop.has_grid_axes();
    data.axes = loop.grid_axes();
    data.times = loop.field_times();
    data.states = loop.fields();
    data.log_time = plan.log_time;
    written = draw_fields(data, picture, error);
  } else if (picture.is_open()) {
    PlotData data;
    data.format = format;
    data.title = base_name(plan.file);
    data.names = loop.table().shown_names();
    data.rows = loop.shown_rows();
    data.curves = loop.table().solution_columns();
    data.states = loop.whole_states();
    data.log_time = plan.log_time;
    written = draw_plot(data, picture, error);
  }
  if (written && csv.is_open()) written = csv.commit(error);
  if (written && h5.is_open()) written = h5.commit(error);
  if (written && picture.is_open()) written = picture.commit(error);
  if (!agreed(written)) return report(error);
  return kSucceeded;
}

}  // namespace

int run(const RunOptions& options) {
  // Unwinding removes every temporary file and tears the components down
  // before the line is written.
  failure_line = options.failure;
  try {
    return run_once(options);
  } catch (const std::bad_alloc&) {
    return report(messages::kOutOfMemory);
  }
}

}  // namespace host
