// The plot: what its gnuplot script draws for the data it is given, and the
// host's runs that draw one, on a disk that fills and under a signal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/ensemble/CellStatistics.h"
#include "host/outputs/Plot.h"
#include "host_process.h"
#include "integrator/classic_codes.h"
#include "ports/PropObj.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

// The texts of an SVG picture (tick labels, the key, the titles), in order.
std::vector<std::string> svg_texts(const std::string& svg) {
  std::vector<std::string> texts;
  for (size_t at = svg.find("<text>"); at != std::string::npos; at = svg.find("<text>", at)) {
    at += 6;
    texts.push_back(svg.substr(at, svg.find("</text>", at) - at));
  }
  return texts;
}

// How many plots (series, or images) the SVG picture draws.
size_t svg_plots(const std::string& svg) {
  size_t count = 0;
  for (size_t at = svg.find("id=\"gnuplot_plot_"); at != std::string::npos;
       at = svg.find("id=\"gnuplot_plot_", at + 1)) {
    ++count;
  }
  return count;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Rows t, y1, y2 for the plot.
host::PlotData two_curves(const std::vector<std::vector<double>>& rows, bool log_time = false) {
  host::PlotData data;
  data.title = "run.toml";
  data.names = {"t", "y1", "y2", "max|y|"};
  data.rows = rows;
  data.curves = 2;
  data.log_time = log_time;
  return data;
}

// A run file for the shaped problem, with its [problem] entries.
std::string shaped_run_file(const std::string& problem) {
  return "libraries = [\"libhalvane.so\", \"libshaped_problem.so\"]\n"
         "[instances]\nsolver = \"Halvane\"\nproblem = \"ShapedProblem\"\n"
         "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
         "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
         "\"solver.Diag\" = \"problem.Diag\"\n"
         "[problem]\n" +
         problem +
         "[solver]\nLinearSolver = \"DIAG\"\nPrintStats = false\n"
         "[output]\nlinear = { first = 0.5, step = 0.5, count = 4 }\n";
}

// The log axis is kept for values over decades that are positive but for
// zeros and round-off below 0; a solution of either sign stays linear.
TEST(HostPlot, TheValuesAxisIsLogWhereTheMagnitudesSpanDecades) {
  using host::ValueAxis;
  struct Case {
    const char* name;
    host::PlotData data;
    ValueAxis axis;
    const char* title;
  };
  const std::vector<Case> cases = {
      {"Positive", two_curves({{1, 1, 1e-2}, {2, 0.5, 1e-4}}), ValueAxis::Log, "ARG1"},
      {"FewDecades", two_curves({{1, 1, 2e-3}, {2, 0.5, 1e-2}}), ValueAxis::Linear, "ARG1"},
      {"RoundOffBelowZero", two_curves({{1, 1, 1e-2}, {2, 0.5, -7.9e-13}}),
       ValueAxis::LogOfMagnitude, "ARG1.\"\\nlog axis of |y|: open circles are values below 0\""},
      {"Zeros", two_curves({{1, 1, 0}, {2, 0.5, 1e-6}}), ValueAxis::LogOfMagnitude,
       "ARG1.\"\\nlog axis: zeros are not drawn\""},
      {"Both", two_curves({{1, 1, 0}, {2, 0.5, -1e-9}, {3, 0.2, 1e-6}}), ValueAxis::LogOfMagnitude,
       "ARG1.\"\\nlog axis of |y|: open circles are values below 0, zeros are not drawn\""},
      {"SignedSolution", two_curves({{1, 1, 1e-6}, {2, -0.5, 1e-4}}), ValueAxis::Linear, "ARG1"},
      {"AllZero", two_curves({{1, 0, 0}, {2, 0, 0}}), ValueAxis::Linear, "ARG1"},
      // The start at t = 0 is not on a log time axis, and does not count.
      {"StartOffALogTimeAxis", two_curves({{0, -1, 0}, {1, 1, 1e-2}, {10, 0.5, 1e-4}}, true),
       ValueAxis::Log, "ARG1"},
      {"NotANumber", two_curves({{1, 1, NAN}, {2, 0.5, 1e-4}}), ValueAxis::Log, "ARG1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::value_axis(c.data), c.axis) << c.name;
    const std::string script = host::plot_script(c.data);
    EXPECT_EQ(contains(script, "set logscale y\n"), c.axis != ValueAxis::Linear) << c.name;
    EXPECT_TRUE(contains(script, std::string("set title ") + c.title + "\n")) << c.name;
    EXPECT_EQ(contains(script, "abs(column(i))"), c.axis == ValueAxis::LogOfMagnitude) << c.name;
  }
}

// decay's one value of -7.9e-13 keeps the log axis, and all six nuclides show.
TEST(HostPlot, DecayIsDrawnOnALogAxis) {
  ScratchDirectory directory;
  const HostRun run = host_test::run_host({DECAY_RUN_FILE, "--plot", "out.svg"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = directory.read("out.svg");
  EXPECT_EQ(svg_texts(svg), (std::vector<std::string>{
                                "1e-12",      "1e-10",
                                "1e-08",      "1e-06",
                                "1e-04",      "1e-02",
                                "1e+00",      "0.01",
                                "0.1",        "1",
                                "10",         "100",
                                "1000",       "t",
                                "y1",         "y2",
                                "y3",         "y4",
                                "y5",         "y6",
                                "decay.toml", "log axis of |y|: open circles are values below 0"}));
  EXPECT_EQ(svg_plots(svg), 6u);
}

// Twelve components y_i = c_i at every output, with the whole states; the
// table's rows hold t, min(y), max(y), max|y|.
host::PlotData twelve_components(const std::vector<double>& first,
                                 const std::vector<double>& second) {
  host::PlotData data;
  data.title = "run.toml";
  data.names = {"t", "min(y)", "max(y)", "max|y|"};
  data.curves = 2;
  double t = 0.0;
  for (const std::vector<double>& state : {first, second}) {
    const auto [low, high] = std::minmax_element(state.begin(), state.end());
    data.rows.push_back({t, *low, *high, std::max(-*low, *high)});
    data.states.push_back(state);
    t += 1.0;
  }
  return data;
}

// More components than the table shows: the largest at each output first,
// then those of the largest peaks, eight in all, in their order, on the
// range of all.
TEST(HostPlot, ManyComponentsShowTheLargestOnTheirRange) {
  const std::vector<double> first = {9, 1, 2, 3, 4, 5, 6, 7, 8, 0.5, 0.1, 0.2};
  const std::vector<double> second = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.3, 0};
  const host::PlotData shown = host::largest_components(twelve_components(first, second));
  // y1 is the largest at t = 0, y11 at t = 1; then y9 down to y4 by their peaks.
  EXPECT_EQ(shown.names, (std::vector<std::string>{"t", "y1", "y4", "y5", "y6", "y7", "y8", "y9",
                                                   "y11", "min(y)", "max(y)"}));
  EXPECT_EQ(shown.curves, 8);
  ASSERT_EQ(shown.rows.size(), 2u);
  EXPECT_EQ(shown.rows[1], (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0, 0.3, 0, 0.3}));
  EXPECT_EQ(shown.components, 12);
  EXPECT_TRUE(shown.range_band);

  const std::string script = host::plot_script(twelve_components(first, second));
  EXPECT_TRUE(contains(script,
                       "set title ARG1.\"\\n8 of 12 components: the largest at each "
                       "output, then by peak |y|; grey: the range of all\"\n"));
  EXPECT_TRUE(contains(script,
                       "plot $data using 1:column(10):(column(11)) with filledcurves "
                       "fillcolor '#e4e4e4' title 'range of all', for [i=2:9] $data"));
  // Without the whole states (too many values), the range alone, and it says so.
  host::PlotData range_only = twelve_components(first, second);
  range_only.states.clear();
  EXPECT_TRUE(
      contains(host::plot_script(range_only),
               "set title ARG1.\"\\ntoo many values to draw each component: their range\"\n"));
}

// chain's 400 components: eight curves and the range behind them.
TEST(HostPlot, ChainIsDrawnAsItsLargestComponents) {
  ScratchDirectory directory;
  const HostRun run = host_test::run_host({CHAIN_RUN_FILE, "--plot", "out.svg"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = directory.read("out.svg");
  EXPECT_EQ(svg_plots(svg), 9u);
  std::vector<std::string> texts = svg_texts(svg);
  ASSERT_GE(texts.size(), 12u);
  EXPECT_EQ(
      std::vector<std::string>(texts.end() - 12, texts.end()),
      (std::vector<std::string>{
          "range of all", "y5", "y27", "y137", "y232", "y302", "y339", "y372", "y397", "chain.toml",
          "8 of 400 components: the largest at each output, then by peak |y|; grey: the "
          "range of all",
          "log axis of |y|: open circles are values below 0"}));
}

// Every output of a 1-D grid while they fit, else as many as fit, evenly
// from the first to the last.
TEST(HostPlot, SpaceTimeRowsAreEveryOutputThatFits) {
  EXPECT_EQ(host::space_time_rows(5, 100), (std::vector<size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(host::space_time_rows(0, 100), std::vector<size_t>{});
  const int whole = static_cast<int>(host::kMostPlottedValues / 4);  // four outputs fit
  EXPECT_EQ(host::space_time_rows(10, whole), (std::vector<size_t>{0, 3, 6, 9}));
  EXPECT_EQ(host::space_time_rows(10, 2147483647), (std::vector<size_t>{0, 9}));
}

// A 1-D grid (ny = 1) is one panel per species, x across and t up, each
// value a box of its cell coloured by the value; a field over decades on a
// log colour scale.
TEST(HostPlot, AOneDimensionalGridIsDrawnAgainstTime) {
  host::FieldPlotData data;
  data.shape = {2, 3, 1, 3, 1, 0};
  data.times = {0.0, 1.0, 3.0};
  data.states = {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}};
  const std::string script = host::field_plot_script(data);
  EXPECT_TRUE(contains(script,
                       "$space_time_1 << EOD\n"
                       "0 0 -0.5 0.5 0 0.5 1\n1 0 0.5 1.5 0 0.5 2\n2 0 1.5 2.5 0 0.5 3\n"
                       "0 1 -0.5 0.5 0.5 2 1\n1 1 0.5 1.5 0.5 2 2\n2 1 1.5 2.5 0.5 2 3\n"
                       "0 3 -0.5 0.5 2 3 1\n1 3 0.5 1.5 2 3 2\n2 3 1.5 2.5 2 3 3\nEOD\n"));
  EXPECT_TRUE(contains(script, "set multiplot layout 1,2 title ARG1\n"));
  for (const char* species : {"1", "2"}) {
    EXPECT_TRUE(contains(script, std::string("set title 'species ") + species +
                                     "'\nplot $space_time_" + species +
                                     " using 1:2:3:4:5:6:7 with boxxyerror"))
        << species;
  }
  EXPECT_FALSE(contains(script, "set logscale cb"));
  data.states[2] = {1e-3, 2e-3, 3e-3, 4e-3, 5e-3, 6e-3};
  EXPECT_TRUE(contains(host::field_plot_script(data), "set logscale cb\n"));
}

// Through the host: two species on a 3 x 1 grid, every output drawn.
TEST(HostPlot, TheHostDrawsAOneDimensionalGridAgainstTime) {
  ScratchDirectory directory;
  directory.write("run.toml", shaped_run_file("n = 6\nspecies = 2\nnx = 3\nny = 1\n"
                                              "species_stride = 3\nx_stride = 1\n"));
  const HostRun run = host_test::run_host({"run.toml", "--plot", "out.svg"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = directory.read("out.svg");
  const std::vector<std::string> texts = svg_texts(svg);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "t"), 2);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "species 1"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "species 2"), 1);
  // One box per value: 3 points at 5 outputs, for each species.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "x"), 2);
  // Each plot's boxes, up to the end of its group (the colour box follows).
  size_t boxes = 0;
  for (size_t plot = svg.find("id=\"gnuplot_plot_"); plot != std::string::npos;
       plot = svg.find("id=\"gnuplot_plot_", plot + 1)) {
    const size_t end = svg.find("</g>", svg.find("crispEdges", plot));
    for (size_t at = svg.find("<polygon fill", plot); at < end;
         at = svg.find("<polygon fill", at + 1)) {
      ++boxes;
    }
  }
  EXPECT_EQ(boxes, 2u * 3u * 5u);
}

// Where the problem says where its points lie, the panels' axes are its
// coordinates: an image's matrix indices mapped to them, a space-time
// picture's x and cell edges computed from them. Without, as before.
TEST(HostPlot, AGridIsDrawnInTheProblemsCoordinates) {
  host::FieldPlotData plane;
  plane.shape = {1, 2, 2, 0, 1, 2};
  plane.times = {0.0};
  plane.states = {{1, 2, 3, 4}};
  EXPECT_TRUE(contains(host::field_plot_script(plane), "plot $field_1_1 matrix with image\n"));
  plane.has_axes = true;
  plane.axes = {0.0, 2.5, 30.0, 5.0};
  EXPECT_TRUE(contains(host::field_plot_script(plane),
                       "plot $field_1_1 matrix using (0 + $1 * 2.5):(30 + $2 * 5):3 with image\n"));
  // Drawn to scale, unless that makes a sliver of it: 2 x 2 points 10 or 11 times as tall as wide.
  EXPECT_TRUE(contains(host::field_plot_script(plane), "set size ratio -1\n"));
  plane.axes.y_spacing = 25.0;
  EXPECT_TRUE(contains(host::field_plot_script(plane), "set size ratio -1\n"));
  plane.axes.y_spacing = 27.5;
  EXPECT_FALSE(contains(host::field_plot_script(plane), "set size ratio"));

  host::FieldPlotData line;
  line.shape = {1, 2, 1, 0, 1, 0};
  line.times = {0.0, 1.0};
  line.states = {{1, 2}, {3, 4}};
  line.has_axes = true;
  line.axes = {10.0, 0.5, 0.0, 1.0};
  EXPECT_TRUE(contains(host::field_plot_script(line),
                       "$space_time_1 << EOD\n"
                       "10 0 9.75 10.25 0 0.5 1\n10.5 0 10.25 10.75 0 0.5 2\n"
                       "10 1 9.75 10.25 0.5 1 3\n10.5 1 10.25 10.75 0.5 1 4\nEOD\n"));
}

// Through the host: a 3 x 2 grid at x = 100, 150, 200 and y = -1, -0.5, its
// panels' ticks in those coordinates.
TEST(HostPlot, TheHostLabelsAGridInTheProblemsCoordinates) {
  ScratchDirectory directory;
  directory.write("run.toml", shaped_run_file("n = 6\nnx = 3\nny = 2\nx_stride = 1\ny_stride = 3\n"
                                              "x_origin = 100\nx_spacing = 50\n"
                                              "y_origin = -1\ny_spacing = 0.5\n"));
  const HostRun run = host_test::run_host({"run.toml", "--plot", "out.svg"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> texts = svg_texts(directory.read("out.svg"));
  // After the picture's title, the first panel's y ticks, x ticks and axis names.
  ASSERT_GE(texts.size(), 16u);
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.begin() + 16),
            (std::vector<std::string>{"-1.2", "-1", "-0.8", "-0.6", "-0.4", " 80", " 100", " 120",
                                      " 140", " 160", " 180", " 200", " 220", "y", "x"}));
}

// The gridded examples give their coordinates: the diurnal grid's x from 0
// to 20 km and y from 30 to 50 km; the advection-diffusion's interior points
// inside 0 < x < 2, 0 < y < 1.
TEST(HostPlot, TheGriddedExamplesAreDrawnInTheirCoordinates) {
  struct Case {
    const char* run_file;
    std::vector<std::string> ticks;  // the first panel's y, then x
  };
  const std::vector<Case> cases = {
      {DIURNAL_RUN_FILE, {" 30", " 35", " 40", " 45", " 50", " 0", " 5", " 10", " 15", " 20"}},
      {ADVDIFF_RUN_FILE,
       {" 0.1", " 0.2", " 0.3", " 0.4", " 0.5", " 0.6", " 0.7", " 0.8", " 0.9", " 0.2", " 0.4",
        " 0.6", " 0.8", " 1", " 1.2", " 1.4", " 1.6", " 1.8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run_file);
    ScratchDirectory directory;
    const HostRun run = host_test::run_host({c.run_file, "--plot", "out.svg"}, directory.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> texts = svg_texts(directory.read("out.svg"));
    ASSERT_GE(texts.size(), c.ticks.size() + 3);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.begin() + 1 + c.ticks.size()),
              c.ticks);
    EXPECT_EQ(texts[c.ticks.size() + 1], "y");
    EXPECT_EQ(texts[c.ticks.size() + 2], "x");
  }
}

// An ensemble: each component's final state against the cell, as points;
// beyond the plot's budget every k-th cell, and beyond eight components the
// largest on their range, as for a trajectory.
TEST(HostPlot, AnEnsembleIsEachCellsFinalState) {
  const host::PlotData few =
      host::ensemble_plot(host::PlotFormat::Svg, "run.toml", 3, 2, 40.0, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(few.names, (std::vector<std::string>{"cell", "y1", "y2"}));
  EXPECT_EQ(few.rows, (std::vector<std::vector<double>>{{0, 1, 2}, {1, 3, 4}, {2, 5, 6}}));
  EXPECT_EQ(few.curves, 2);
  const std::string script = host::plot_script(few);
  EXPECT_TRUE(contains(script, "set xlabel 'cell'\n"));
  EXPECT_TRUE(contains(script, "set title ARG1.\"\\neach cell's final state at t = 40\"\n"));
  EXPECT_TRUE(contains(script, "plot for [i=2:3] $data using 1:i with points pointtype 7"));

  // Eight components of 2^19 + 1 cells are 8 values over the budget.
  const long cells = static_cast<long>(host::kMostPlottedValues) / 8 + 1;
  const host::PlotData sampled =
      host::ensemble_plot(host::PlotFormat::Svg, "run.toml", cells, 8, 1.0,
                          std::vector<double>(static_cast<size_t>(cells) * 8, 1.0));
  EXPECT_EQ(sampled.every, 2);
  ASSERT_EQ(sampled.rows.size(), static_cast<size_t>(cells / 2 + 1));
  EXPECT_EQ(sampled.rows.back()[0], static_cast<double>(cells - 1));
  host::PlotData every_third = few;
  every_third.every = 3;
  EXPECT_TRUE(contains(host::plot_script(every_third), ".\"\\none cell in 3 drawn\"\n"));

  std::vector<double> twelve(24, 1.0);
  twelve[12 + 5] = 7.0;  // cell 1, y6
  const host::PlotData many =
      host::ensemble_plot(host::PlotFormat::Svg, "run.toml", 2, 12, 1.0, twelve);
  EXPECT_EQ(many.names, (std::vector<std::string>{"cell", "min(y)", "max(y)"}));
  ASSERT_EQ(many.states.size(), 2u);
  const host::PlotData largest = host::largest_components(many);
  EXPECT_EQ(largest.names, (std::vector<std::string>{"cell", "y1", "y2", "y3", "y4", "y5", "y6",
                                                     "y7", "y8", "min(y)", "max(y)"}));
  EXPECT_TRUE(contains(host::plot_script(many), "8 of 12 components: the largest at each cell"));
}

// Through the host, where --plot with an ensemble was refused: the final
// states, and below them each cell's steps and failures.
TEST(HostPlot, TheHostDrawsAnEnsemble) {
  ScratchDirectory directory;
  const HostRun run =
      host_test::run_host({ENSEMBLE_RUN_FILE, "--plot", "out.svg"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string svg = directory.read("out.svg");
  EXPECT_EQ(svg_plots(svg), 6u);
  const std::vector<std::string> texts = svg_texts(svg);
  const std::vector<std::string> states = {
      "cell", "y1", "y2", "y3", "ensemble.toml", "each cell's final state at t = 4e+06"};
  const std::vector<std::string> counters = {"steps",
                                             "failures",
                                             "cell",
                                             "steps",
                                             "error test failures",
                                             "convergence failures",
                                             "steps and failures of each cell"};
  const auto at = std::search(texts.begin(), texts.end(), states.begin(), states.end());
  ASSERT_NE(at, texts.end());
  ASSERT_EQ(std::search(at, texts.end(), counters.begin(), counters.end()),
            texts.end() - counters.size());
}

// The counters of each cell are the solver's own, read from its option
// array after the cell's last solve: NST, NETF, NCFN; zeros from a store
// without one.
TEST(HostPlot, ACellsCountersAreTheSolversStepsAndFailures) {
  class Store : public PropObj {
   public:
    long iopt[40] = {};
    bool hands_out = true;
    int setProp(std::string, std::string) override { return -1; }
    int setProp(std::string, int) override { return -1; }
    int setProp(std::string, double) override { return -1; }
    int setProp(std::string, std::string, long) override { return -1; }
    int setProp(std::string, std::string, double) override { return -1; }
    int getProp(std::string) override { return -1; }
    int getProp(std::string, int&) override { return -1; }
    int getProp(std::string, double&) override { return -1; }
    int getProp(std::string, FILE*&) override { return -1; }
    int getProp(std::string key, long*& array, int* length) override {
      if (key != "iopt" || !hands_out) return -1;
      array = iopt;
      *length = 40;
      return 0;
    }
    int getProp(std::string, double*&, int*) override { return -1; }
  } store;
  store.iopt[cvode_classic::NST] = 420;
  store.iopt[cvode_classic::NETF] = 7;
  store.iopt[cvode_classic::NCFN] = 2;
  double counted[host::kCellStatistics] = {-1, -1, -1};
  host::read_cell_statistics(store, counted);
  EXPECT_EQ(std::vector<double>(counted, counted + 3), (std::vector<double>{420, 7, 2}));
  store.hands_out = false;
  host::read_cell_statistics(store, counted);
  EXPECT_EQ(std::vector<double>(counted, counted + 3), (std::vector<double>{0, 0, 0}));
}

// The counters are a second panel below the final states, of the cells the
// plot draws, steps on the left axis and failures on the right; without
// them, the one panel as before.
TEST(HostPlot, AnEnsemblesCountersAreAPanelBelowItsStates) {
  host::PlotData data =
      host::ensemble_plot(host::PlotFormat::Svg, "run.toml", 3, 2, 40.0, {1, 2, 3, 4, 5, 6});
  EXPECT_FALSE(contains(host::plot_script(data), "multiplot"));
  struct Case {
    long every;
    std::vector<double> counters;
    std::vector<std::vector<double>> rows;
  };
  const std::vector<Case> cases = {
      {1, {410, 7, 2, 420, 8, 0, 430, 9, 1}, {{0, 410, 7, 2}, {1, 420, 8, 0}, {2, 430, 9, 1}}},
      {2, {410, 7, 2, 420, 8, 0, 430, 9, 1}, {{0, 410, 7, 2}, {2, 430, 9, 1}}},
      {1, {410, 7, 2}, {}},  // not one set per cell
  };
  for (const Case& c : cases) {
    data.every = c.every;
    host::add_cell_statistics(data, 3, c.counters);
    EXPECT_EQ(data.cell_statistics, c.rows) << c.every;
  }
  data.every = 1;
  host::add_cell_statistics(data, 3, cases[0].counters);
  const std::string script = host::plot_script(data);
  EXPECT_TRUE(contains(script, "$statistics << EOD\n0,410,7,2\n1,420,8,0\n2,430,9,1\nEOD\n"));
  EXPECT_TRUE(contains(script, "set multiplot layout 2,1\n"));
  EXPECT_TRUE(contains(script,
                       "set title 'steps and failures of each cell'\n"
                       "plot $statistics using 1:2 title 'steps' with points pointtype 7 "
                       "pointsize 0.5, $statistics using 1:3 axes x1y2 title 'error test "
                       "failures' with points pointtype 6 pointsize 0.8, $statistics using 1:4 "
                       "axes x1y2 title 'convergence failures' with points pointtype 4 pointsize "
                       "0.8\nunset multiplot\n"));
  // Kept where a plot of many components picks its largest.
  EXPECT_EQ(host::largest_components(data).cell_statistics, data.cell_statistics);
}

// A full disk, as a file size limit (SIGXFSZ ignored, so that the write fails
// with EFBIG) or /dev/full: the picture gnuplot sends cannot all be written.
// One line, exit 1, and a file it would have replaced stays as it was.
TEST(HostPlotFault, APictureThatCannotBeWrittenIsReportedAndReplacesNothing) {
  struct Case {
    const char* name;
    const char* target;
    const char* limit;
    const char* expected_err;
  };
  const std::vector<Case> cases = {
      {"FileSizeLimit", "keep.svg", "ulimit -f 16; ",
       "halvane-host: cannot write keep.svg: File too large\n"},
      {"FileSizeLimitPng", "keep.png", "ulimit -f 16; ",
       "halvane-host: cannot write keep.png: File too large\n"},
      // A link to a device is written in place.
      {"LinkToDevFull", "full.svg", "",
       "halvane-host: cannot write full.svg: No space left on device\n"},
  };
  for (const Case& c : cases) {
    ScratchDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    const bool replaced = c.limit[0] != '\0';
    if (replaced) {
      directory.write(c.target, "a good picture\n");
    } else {
      ASSERT_EQ(symlink("/dev/full", directory.file(c.target).c_str()), 0);
    }
    const std::string command = std::string(c.limit) + "trap '' XFSZ; exec \"$0\" \"$@\"";
    const HostRun run = host_test::run_program({"/bin/sh", "-c", command, host_test::host_program(),
                                                KINETICS_RUN_FILE, "--plot", c.target},
                                               directory.path());
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, c.expected_err) << c.name;
    if (replaced) {
      EXPECT_EQ(directory.names(), std::vector<std::string>{c.target}) << c.name;
      EXPECT_EQ(directory.read(c.target), "a good picture\n") << c.name;
    }
  }
}

// gnuplot that ends well without a picture leaves the old one.
TEST(HostPlotFault, GnuplotThatSendsNoPictureFails) {
  ScratchDirectory bin;
  bin.write("gnuplot", "#!/bin/sh\nexec /bin/cat >/dev/null\n");
  ASSERT_EQ(chmod(bin.file("gnuplot").c_str(), 0755), 0);
  ScratchDirectory directory;
  directory.write("keep.svg", "a good picture\n");
  const HostRun run = host_test::run_host({KINETICS_RUN_FILE, "--plot", "keep.svg"},
                                          directory.path(), {"PATH=" + bin.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: gnuplot failed: it sent no picture\n");
  EXPECT_EQ(directory.read("keep.svg"), "a good picture\n");
}

// The host killed while gnuplot draws leaves nothing behind: neither in the
// temporary directory nor beside the picture.
TEST(HostPlotFault, SigtermDuringGnuplotLeavesNoFile) {
  ScratchDirectory bin, temporary, directory;
  bin.write("gnuplot", "#!/bin/sh\nkill -TERM $PPID\nexec /bin/cat >/dev/null\n");
  ASSERT_EQ(chmod(bin.file("gnuplot").c_str(), 0755), 0);
  const HostRun run =
      host_test::run_host({KINETICS_RUN_FILE, "--plot", "out.svg"}, directory.path(),
                          {"PATH=" + bin.path(), "TMPDIR=" + temporary.path()});
  EXPECT_EQ(run.status, 128 + 15);
  EXPECT_EQ(temporary.names(), std::vector<std::string>{});
  EXPECT_EQ(directory.names(), std::vector<std::string>{});
}

// A shape whose last entry lies past the state, also where the arithmetic
// that finds it overflows (strides near 2^62, with low bits set so that an
// entry read through them lies terabytes away), and axes that place no
// point: refused before the run, no file left.
TEST(HostPlotFault, AGridShapeThatDoesNotFitIsRefused) {
  struct Case {
    const char* name;
    const char* problem;
    const char* expected_err;
  };
  const std::vector<Case> cases = {
      {"PastTheEnd", "n = 3\nnx = 3\nny = 1\nx_stride = 2\n",
       "halvane-host: the problem's grid of 1 species on 3 x 1 points does not fit its N = 3\n"},
      // 2 (2^62 + 2^42) overflows to a negative last entry.
      {"ProductOverflows", "n = 3\nnx = 3\nny = 1\nx_stride = 4611690416473899008\n",
       "halvane-host: the problem's grid of 1 species on 3 x 1 points does not fit its N = 3\n"},
      // (2^62 + 2^42) + 2^62 does.
      {"SumOverflows",
       "n = 4\nnx = 2\nny = 2\nx_stride = 4611690416473899008\ny_stride = 4611686018427387904\n",
       "halvane-host: the problem's grid of 1 species on 2 x 2 points does not fit its N = 4\n"},
      // Axes that place every point at one x, or nowhere.
      {"ZeroSpacing", "n = 3\nnx = 3\nny = 1\nx_stride = 1\nx_spacing = 0\n",
       "halvane-host: the problem's grid axes (x from 0 by 0, y from 0 by 1) do not place its "
       "points: expected finite numbers and nonzero spacings\n"},
      {"InfiniteOrigin", "n = 3\nnx = 3\nny = 1\nx_stride = 1\ny_origin = -inf\n",
       "halvane-host: the problem's grid axes (x from 0 by 1, y from -inf by 1) do not place its "
       "points: expected finite numbers and nonzero spacings\n"},
  };
  for (const Case& c : cases) {
    ScratchDirectory directory;
    directory.write("run.toml", shaped_run_file(c.problem));
    const HostRun run = host_test::run_host({"run.toml", "--plot", "out.svg"}, directory.path());
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, c.expected_err) << c.name;
    EXPECT_EQ(directory.names(), std::vector<std::string>{"run.toml"}) << c.name;
  }
}

TEST(HostPlot, GridFitsOnlyWhatLiesInTheState) {
  struct Case {
    GridShape shape;
    int whole;
    bool fits;
  };
  const long big = 1L << 62;
  const std::vector<Case> cases = {
      {{2, 3, 4, 12, 4, 1}, 24, true},
      {{2, 3, 4, 1, 8, 2}, 24, true},
      {{1, 1, 1, 0, 0, 0}, 1, true},
      {{2, 3, 4, 12, 4, 1}, 25, false},  // not every entry covered
      {{2, 3, 4, 12, 4, 2}, 24, false},  // the last entry past the end
      {{0, 3, 4, 12, 4, 1}, 0, false},
      {{1, 3, 1, 0, -1, 0}, 3, false},
      {{1, 3, 1, 0, big, 0}, 3, false},    // the product overflows
      {{1, 5, 1, 0, big, 0}, 5, false},    // the product wraps to 0
      {{1, 2, 2, 0, big, big}, 4, false},  // the sum overflows
      {{65536, 65536, 65536, 0, 0, 0}, 0, false},
      {{2147483647, 2147483647, 2147483647, 1, 1, 1}, 1, false},  // the count overflows
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(host::grid_fits(cases[k].shape, cases[k].whole), cases[k].fits) << "case " << k;
  }
}

}  // namespace
