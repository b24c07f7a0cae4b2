// Draws the solution against t with gnuplot, as SVG. gnuplot runs without a
// shell: the script, which holds no text from the run file, goes to its
// standard input, and every file name and the title reach it as arguments
// (ARG1, ARG2, ARG3), so no name needs quoting. No path reaches a shell
// through gnuplot either: each one is handed over absolute or with a leading
// "./", so none can start with "|" or "<", which gnuplot would run as a
// command, or be one of its special names ("-", "+").
#pragma once

#include <string>
#include <vector>

#include "host/OutputFile.h"

namespace host {

struct PlotData {
  std::string title;
  std::vector<std::string> names;         // column names, t first
  std::vector<std::vector<double>> rows;  // one per output time
  int curves = 0;                         // columns 2 .. curves + 1 are drawn
  bool log_time = false;
};

// Writes the SVG into svg's temporary file. False, with one line, when
// gnuplot cannot be run or fails.
bool plot_svg(const PlotData& data, OutputFile& svg, std::string& error);

}  // namespace host
