// Draws the solution against t with gnuplot, as SVG, PNG or PDF by the name's
// extension; for a problem on a grid, the fields instead, as images. gnuplot runs without a
// shell and touches no file: the script, with the data inline and no text from
// the run file, goes to its standard input, the title reaches it as an
// argument (ARG1), so it needs no quoting, and the picture comes back on its
// standard output into the output file, whose own checks see a write that fails.
#pragma once

#include <string>
#include <vector>

#include "host/outputs/OutputFile.h"
#include "ports/ProblemGridAxes.h"
#include "ports/ProblemShape.h"

namespace host {

enum class PlotFormat { Svg, Png, Pdf, Unknown };

// By the extension, in either case: .svg, .png, .pdf; Unknown for any other.
PlotFormat plot_format(const std::string& path);

struct PlotData {
  PlotFormat format = PlotFormat::Svg;
  std::string title;
  std::vector<std::string> names;         // column names, t first
  std::vector<std::vector<double>> rows;  // one per output time
  int curves = 0;                         // columns 2 .. curves + 1 are drawn
  bool log_time = false;
  // For more components than the table shows, the whole state at each
  // output (rows holding t, min(y), max(y)): the largest are drawn with the
  // range of all. Empty beyond kMostPlottedValues: the range alone.
  std::vector<std::vector<double>> states;
  // Set by largest_components: N, and the last two columns are min(y) and
  // max(y), drawn as a band behind the curves.
  int components = 0;
  bool range_band = false;
  // An ensemble's cells, each an independent run: points only; every
  // `every`-th cell when they are too many to draw each.
  bool points = false;
  long every = 1;
  double final_time = 0.0;
  // Beside an ensemble's final states, a panel of each drawn cell's steps and
  // failures: rows of the cell, its steps, error test failures and
  // convergence failures. Empty: no such panel.
  std::vector<std::vector<double>> cell_statistics;
};

// How many values (components times outputs) the host keeps to draw each
// component; more are drawn as their range only.
inline constexpr double kMostPlottedValues = 1 << 22;
// How many components a plot of many draws: those with the largest |y|.
inline constexpr int kMostPlottedCurves = 8;

// Of a plot with whole states, a plot of the kMostPlottedCurves components
// whose largest |y| over the outputs is largest (in their order), then the
// range over all, min(y) and max(y), as two more columns. The others as they are.
PlotData largest_components(const PlotData& data);

// The values' axis: linear; log, for positive values over three decades or
// more; or log of |y|, where the values span the decades but some are zero
// (not drawn) or negative and small against the largest, as round-off below
// a decaying value is (drawn as open circles, and the title says so). Rows a
// log time axis cannot show (the start at t = 0) do not count.
enum class ValueAxis { Linear, Log, LogOfMagnitude };
ValueAxis value_axis(const PlotData& data);

// An ensemble: each component's final state against the cell, from the
// cells' final states (cell-major, n per cell); the first column is "cell".
PlotData ensemble_plot(PlotFormat format, const std::string& title, long cells, int n,
                       double final_time, const std::vector<double>& finals);

// The panel of the cells' steps and failures beside an ensemble's plot, from
// every cell's counters (cell-major, kCellStatistics per cell), for the
// cells the plot draws. Nothing when they are not one set per cell.
void add_cell_statistics(PlotData& data, long cells, const std::vector<double>& statistics);

// The gnuplot script that draws it, data inline; the title is ARG1.
std::string plot_script(const PlotData& data);

// Writes the picture into the output's file. False, with one line, when
// gnuplot cannot be run, fails or draws nothing, or the picture cannot be written.
bool draw_plot(const PlotData& data, OutputFile& picture, std::string& error);

// A problem on a grid: the field of each species at a few output times.
struct FieldPlotData {
  PlotFormat format = PlotFormat::Svg;
  std::string title;
  GridShape shape;
  // The problem's own coordinates of the points; without them, the indices.
  bool has_axes = false;
  GridAxes axes;
  std::vector<double> times;                // one row of panels per time
  std::vector<std::vector<double>> states;  // the whole state at each time
  bool log_time = false;                    // a 1-D grid's time axis
};

// Whether the axes place the points: finite origins, finite nonzero spacings.
bool axes_usable(const GridAxes& axes);

// Whether every entry the shape names, species s at (ix, iy), lies in a state
// of `whole` entries that the shape covers exactly (species * nx * ny of them);
// no sum or product can overflow on the way.
bool grid_fits(const GridShape& shape, int whole);

// The outputs a grid's plot shows, as indices into row_times (ascending, no
// repeats): the one nearest each asked-for time; without any, the first, the
// last and two evenly between.
std::vector<size_t> field_rows(const std::vector<double>& row_times,
                               const std::vector<double>& asked);

// A 1-D grid (ny = 1) is drawn against time instead: every output, or, when
// they hold more than kMostPlottedValues values, as many as fit, evenly
// spaced from the first to the last. Indices into the `count` outputs.
std::vector<size_t> space_time_rows(size_t count, int whole);

// One panel per species and time, each the field as an image (x across, y
// up); on a 1-D grid, one panel per species, x across and t up, coloured by
// the value.
std::string field_plot_script(const FieldPlotData& data);
bool draw_fields(const FieldPlotData& data, OutputFile& picture, std::string& error);

}  // namespace host
