#include "host/outputs/Plot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "host/ensemble/CellStatistics.h"
#include "host/messages.h"

namespace host {

namespace {

// The rows as the datablock $data: the names, then one line per output.
void append_data(const PlotData& data, std::string& s) {
  s += "$data << EOD\n";
  for (size_t i = 0; i < data.names.size(); ++i) s += (i ? "," : "") + data.names[i];
  s += '\n';
  char number[32];
  for (const std::vector<double>& row : data.rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      std::snprintf(number, sizeof number, "%s%.17g", i ? "," : "", row[i]);
      s += number;
    }
    s += '\n';
  }
  s += "EOD\n";
}

// The values a plot draws, as the axis sees them.
struct ValueRange {
  double largest = 0.0, smallest = 0.0;  // magnitudes; smallest of the nonzero
  double most_negative = 0.0;            // the largest magnitude below 0
  bool negatives = false, zeros = false;
};

ValueRange value_range(const PlotData& data) {
  ValueRange range;
  for (const std::vector<double>& row : data.rows) {
    if (data.log_time && !(row[0] > 0.0)) continue;
    for (int c = 1; c <= data.curves; ++c) {
      const double v = row[c];
      if (!std::isfinite(v)) continue;  // drawn as a gap on either axis
      if (v < 0.0) {
        range.negatives = true;
        range.most_negative = std::max(range.most_negative, -v);
      }
      const double magnitude = std::fabs(v);
      if (magnitude == 0.0) {
        range.zeros = true;
        continue;
      }
      range.largest = std::max(range.largest, magnitude);
      range.smallest = range.smallest == 0.0 ? magnitude : std::min(range.smallest, magnitude);
    }
  }
  return range;
}

}  // namespace

ValueAxis value_axis(const PlotData& data) {
  const ValueRange range = value_range(data);
  if (range.largest == 0.0 || range.largest < 1e3 * range.smallest) return ValueAxis::Linear;
  if (!range.negatives && !range.zeros) return ValueAxis::Log;
  // Values that are positive but for zeros and small negatives (round-off
  // below a decaying value): their magnitudes on the log axis, the sign shown.
  // Negatives as large as the rest are a signed solution: linear.
  return range.most_negative <= 1e-3 * range.largest ? ValueAxis::LogOfMagnitude
                                                     : ValueAxis::Linear;
}

namespace {

const char* terminal(PlotFormat format) {
  switch (format) {
    case PlotFormat::Png:
      return "set terminal pngcairo size 900,540 noenhanced font 'sans,10'\n";
    case PlotFormat::Pdf:
      return "set terminal pdfcairo size 9in,5.4in noenhanced font 'sans,10'\n";
    default:
      return "set terminal svg size 900,540 dynamic noenhanced font 'sans,12'\n";
  }
}

// Two panels, one above the other: an ensemble's final states and its cells' counters.
const char* two_panel_terminal(PlotFormat format) {
  switch (format) {
    case PlotFormat::Png:
      return "set terminal pngcairo size 900,900 noenhanced font 'sans,10'\n";
    case PlotFormat::Pdf:
      return "set terminal pdfcairo size 9in,9in noenhanced font 'sans,10'\n";
    default:
      return "set terminal svg size 900,900 dynamic noenhanced font 'sans,12'\n";
  }
}

// The cells' counters as the datablock $statistics.
void append_cell_statistics(const PlotData& data, std::string& s) {
  s += "$statistics << EOD\n";
  char number[128];
  for (const std::vector<double>& row : data.cell_statistics) {
    std::snprintf(number, sizeof number, "%.17g,%.17g,%.17g,%.17g\n", row[0], row[1], row[2],
                  row[3]);
    s += number;
  }
  s += "EOD\n";
}

// The lower panel: steps on the left axis, the failures, far fewer, on the right.
std::string cell_statistics_panel() {
  std::string s =
      "unset logscale y\n"
      "set format y '%g'\n"
      "set ytics nomirror\n"
      "set y2tics\n"
      "set format y2 '%g'\n"
      "set yrange [0:*]\n"
      "set y2range [0:*]\n";
  s += std::string("set ylabel '") + messages::kStepsLabel + "'\n";
  s += std::string("set y2label '") + messages::kFailuresLabel + "'\n";
  s += std::string("set title '") + messages::kCellStatisticsTitle + "'\n";
  s += std::string("plot $statistics using 1:2 title '") + messages::kStepsKey +
       "' with points pointtype 7 pointsize 0.5, "
       "$statistics using 1:3 axes x1y2 title '" +
       messages::kErrorTestFailuresKey +
       "' with points pointtype 6 pointsize 0.8, "
       "$statistics using 1:4 axes x1y2 title '" +
       messages::kConvergenceFailuresKey + "' with points pointtype 4 pointsize 0.8\n";
  s += "unset multiplot\n";
  return s;
}

// The range of all components, behind the curves, in columns k + 2 and
// k + 3; on a log axis its lower edge stops at the smallest value drawn.
std::string range_band(const PlotData& data, ValueAxis axis) {
  const std::string low = "column(" + std::to_string(data.curves + 2) + ")";
  const std::string high = "column(" + std::to_string(data.curves + 3) + ")";
  std::string lower = low;
  if (axis != ValueAxis::Linear) {
    char floor[32];
    std::snprintf(floor, sizeof floor, "%.17g", value_range(data).smallest);
    lower = "(" + low + " > " + floor + " ? " + low + " : " + floor + ")";
  }
  return "$data using 1:" + lower + ":(" + high +
         ") with filledcurves fillcolor '#e4e4e4' title '" + messages::kRangeOfAll + "', ";
}

std::string script(const PlotData& given) {
  const PlotData data = given.states.empty() ? given : largest_components(given);
  const bool counters = !data.cell_statistics.empty();
  std::string s = counters ? two_panel_terminal(data.format) : terminal(data.format);
  append_data(data, s);
  if (counters) append_cell_statistics(data, s);
  s += "set output\n"
       "set datafile separator comma\n"
       "set key autotitle columnheader outside right\n"
       "set grid\n";
  // The same margins in both panels, so that their cells line up.
  if (counters) {
    s += "set multiplot layout 2,1\n"
         "set lmargin at screen 0.1\n"
         "set rmargin at screen 0.72\n";
  }
  s += "set xlabel '" + (data.names.empty() ? std::string("t") : data.names[0]) + "'\n";
  if (data.log_time) s += "set logscale x\nset format x '%g'\n";
  const ValueAxis axis = value_axis(data);
  if (axis != ValueAxis::Linear) s += "set logscale y\nset format y '%.0e'\n";
  // The title's notes, as gnuplot strings after ARG1.
  std::vector<std::string> notes;
  if (data.range_band) {
    notes.push_back(format(messages::kLargestComponentsTitle, data.curves, data.components,
                           data.points ? "cell" : "output"));
  } else if (data.curves == 2 && data.names.size() > 2 && data.names[1] == "min(y)") {
    notes.push_back(messages::kRangeOnlyTitle);
  }
  if (data.points) notes.push_back(format(messages::kEnsembleTitle, data.final_time));
  if (data.every > 1) notes.push_back(format(messages::kEveryCellTitle, data.every));
  // Cells are independent runs: points, no line between them.
  const std::string style = data.points ? " with points" : " with linespoints";
  std::string plot = "plot ";
  if (data.range_band) plot += range_band(data, axis);
  const std::string columns = "for [i=2:" + std::to_string(data.curves + 1) + "] $data";
  if (axis == ValueAxis::LogOfMagnitude) {
    // Zeros are gaps; a negative value is an open circle at its magnitude.
    const ValueRange range = value_range(data);
    notes.push_back(range.negatives && range.zeros ? messages::kLogOfMagnitudeSignsAndZeros
                    : range.negatives              ? messages::kLogOfMagnitudeSigns
                                                   : messages::kLogOfMagnitudeZeros);
    plot += columns +
            " using 1:(column(i) == 0 ? NaN : abs(column(i))):(column(i) < 0 ? 6 : 7)"
            " title columnheader(i)" +
            style + " pointtype variable pointsize 0.8\n";
  } else {
    plot += columns + " using 1:i" + style + " pointtype 7 pointsize 0.5\n";
  }
  // The notes on lines of their own under the name, in a string of gnuplot's
  // that reads \n (the notes hold no double quote or backslash).
  s += "set title ARG1";
  for (const std::string& note : notes) s += ".\"\\n" + note + "\"";
  s += "\n";
  s += plot;
  if (counters) s += cell_statistics_panel();
  return s;
}

// The picture's size for a grid: panels of about 420 by 340 points.
std::string field_terminal(PlotFormat format, size_t rows, size_t columns) {
  const size_t width = 40 + 420 * columns, height = 50 + 340 * rows;
  char size[64];
  switch (format) {
    case PlotFormat::Png:
      std::snprintf(size, sizeof size, "%zu,%zu", width, height);
      return std::string("set terminal pngcairo size ") + size + " noenhanced font 'sans,10'\n";
    case PlotFormat::Pdf:
      std::snprintf(size, sizeof size, "%.2fin,%.2fin", width / 100.0, height / 100.0);
      return std::string("set terminal pdfcairo size ") + size + " noenhanced font 'sans,8'\n";
    default:
      std::snprintf(size, sizeof size, "%zu,%zu", width, height);
      return std::string("set terminal svg size ") + size + " dynamic noenhanced font 'sans,11'\n";
  }
}

// One species at one time as the datablock $field_R_S: ny lines of nx values,
// as gnuplot's matrix reads them.
void append_field(const std::vector<double>& state, const GridShape& shape, int species,
                  const std::string& name, std::string& s) {
  s += name + " << EOD\n";
  char number[32];
  for (int iy = 0; iy < shape.ny; ++iy) {
    for (int ix = 0; ix < shape.nx; ++ix) {
      const long at = species * shape.species_stride + ix * shape.x_stride + iy * shape.y_stride;
      std::snprintf(number, sizeof number, "%s%.9g", ix ? " " : "", state[static_cast<size_t>(at)]);
      s += number;
    }
    s += '\n';
  }
  s += "EOD\n";
}

std::string field_block(size_t row, size_t species) {
  return "$field_" + std::to_string(row + 1) + "_" + std::to_string(species + 1);
}

// A 1-D grid: each species as x against t, coloured by the value, one panel
// each. The outputs need not be evenly spaced, so each value is a box of its
// own (x, t) cell rather than a pixel of an image.
std::string space_time_script(const FieldPlotData& data) {
  const size_t species = static_cast<size_t>(data.shape.species);
  const size_t columns = std::min<size_t>(species, 3);
  const size_t rows = (species + columns - 1) / columns;
  std::string s = field_terminal(data.format, rows, columns);
  // The outputs drawn, and each one's cell in t: halfway to its neighbours
  // (on a log time axis, the geometric halfway), the first and last a half cell.
  std::vector<size_t> drawn;
  for (size_t r = 0; r < data.states.size(); ++r) {
    if (!data.log_time || data.times[r] > 0.0) drawn.push_back(r);
  }
  // The indices, where the problem gives no coordinates.
  const GridAxes axes = data.has_axes ? data.axes : GridAxes{};
  auto between = [&](double a, double b) {
    return data.log_time ? std::sqrt(a * b) : 0.5 * (a + b);
  };
  char number[256];
  double low = 0.0, high = 0.0;
  bool first = true;
  for (size_t c = 0; c < species; ++c) {
    s += "$space_time_" + std::to_string(c + 1) + " << EOD\n";
    for (size_t k = 0; k < drawn.size(); ++k) {
      const size_t r = drawn[k];
      const double t = data.times[r];
      const double below = k == 0 ? t : between(data.times[drawn[k - 1]], t);
      const double above = k + 1 == drawn.size() ? t : between(t, data.times[drawn[k + 1]]);
      for (int ix = 0; ix < data.shape.nx; ++ix) {
        const long at = static_cast<long>(c) * data.shape.species_stride + ix * data.shape.x_stride;
        const double v = data.states[r][static_cast<size_t>(at)];
        // The point's x and its cell, half a spacing either side.
        const double x = axes.x_origin + ix * axes.x_spacing, half = 0.5 * axes.x_spacing;
        std::snprintf(number, sizeof number, "%.17g %.17g %.17g %.17g %.17g %.17g %.9g\n", x, t,
                      x - half, x + half, below, above, v);
        s += number;
        if (std::isfinite(v)) {
          low = first || v < low ? v : low;
          high = first || v > high ? v : high;
          first = false;
        }
      }
    }
    s += "EOD\n";
  }
  s += "set output\n"
       "set multiplot layout " +
       std::to_string(rows) + "," + std::to_string(columns) +
       " title ARG1\n"
       "unset key\n"
       "set autoscale fix\n"
       "set xlabel 'x'\n"
       "set ylabel 't'\n"
       "set format cb '%.3g'\n"
       "set palette defined (0 '#30123b', 0.25 '#4686fb', 0.5 '#1ae4b6', 0.75 '#faba39', "
       "1 '#7a0403')\n";
  if (data.log_time) s += "set logscale y\nset format y '%g'\n";
  // A field that decays over decades would be one colour on a linear scale.
  if (!first && low > 0.0 && high >= 1e3 * low) s += "set logscale cb\nset format cb '%.0e'\n";
  for (size_t c = 0; c < species; ++c) {
    s += "set title '" + format(messages::kSpaceTimePanelTitle, static_cast<int>(c + 1)) + "'\n";
    s += "plot $space_time_" + std::to_string(c + 1) +
         " using 1:2:3:4:5:6:7 with boxxyerror fillstyle solid 1.0 noborder linecolor palette\n";
  }
  s += "unset multiplot\n";
  return s;
}

// Whether a grid drawn to scale in its coordinates is at most ten times as
// long one way as the other.
bool true_shape_readable(const GridShape& shape, const GridAxes& axes) {
  const double across = shape.nx * std::fabs(axes.x_spacing);
  const double up = shape.ny * std::fabs(axes.y_spacing);
  return up <= 10.0 * across && across <= 10.0 * up;
}

// The script holds numbers only; the title comes as ARG1.
std::string field_script(const FieldPlotData& data) {
  if (data.shape.ny == 1) return space_time_script(data);
  // A row of panels per time, a column per species; a single species in rows of up to four.
  const size_t times = data.times.size(), species = static_cast<size_t>(data.shape.species);
  const size_t columns = species > 1 ? species : std::min<size_t>(times, 4);
  const size_t rows = species > 1 ? times : (times + columns - 1) / columns;
  std::string s = field_terminal(data.format, rows, columns);
  for (size_t r = 0; r < times; ++r) {
    for (size_t c = 0; c < species; ++c) {
      append_field(data.states[r], data.shape, static_cast<int>(c), field_block(r, c), s);
    }
  }
  s += "set output\n"
       "set multiplot layout " +
       std::to_string(rows) + "," + std::to_string(columns) +
       " title ARG1\n"
       "unset key\n"
       "set autoscale fix\n";
  // The grid's own shape, unless its coordinates make it a sliver.
  if (!data.has_axes || true_shape_readable(data.shape, data.axes)) s += "set size ratio -1\n";
  s += "set xlabel 'x'\n"
       "set ylabel 'y'\n"
       "set format cb '%.3g'\n"
       "set palette defined (0 '#30123b', 0.25 '#4686fb', 0.5 '#1ae4b6', 0.75 '#faba39', "
       "1 '#7a0403')\n";
  // gnuplot's matrix columns 1 and 2 are the indices: the problem's coordinates from them.
  std::string coordinates;
  if (data.has_axes) {
    char text[200];
    std::snprintf(text, sizeof text, " using (%.17g + $1 * %.17g):(%.17g + $2 * %.17g):3",
                  data.axes.x_origin, data.axes.x_spacing, data.axes.y_origin, data.axes.y_spacing);
    coordinates = text;
  }
  for (size_t r = 0; r < times; ++r) {
    for (size_t c = 0; c < species; ++c) {
      s += "set title '" +
           format(messages::kFieldPanelTitle, static_cast<int>(c + 1), data.times[r]) + "'\n";
      s += "plot " + field_block(r, c) + " matrix" + coordinates + " with image\n";
    }
  }
  s += "unset multiplot\n";
  return s;
}

// The last line that is not blank: gnuplot echoes the offending command
// before its reason. Only a tail of what it said is kept.
std::string last_line_of(const std::string& text) {
  size_t end = text.size();
  while (end > 0) {
    const size_t start = text.rfind('\n', end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    std::string line = text.substr(from, end - from);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(' ') != std::string::npos) return line;
    if (start == std::string::npos) break;
    end = start;
  }
  return std::string();
}

void close_all(std::initializer_list<int> descriptors) {
  for (int fd : descriptors) {
    if (fd >= 0) close(fd);
  }
}

// Runs gnuplot on the script with the title as ARG1. Everything passes through
// pipes: the script (with its data) to gnuplot's standard input, the picture
// from its standard output into `picture`, whose own write checks then see a
// full disk; its messages from standard error. No file is left for a signal to
// strand, and no path reaches gnuplot.
bool run_gnuplot(const std::string& text, const std::string& title, OutputFile& picture,
                 std::string& error) {
  int input[2] = {-1, -1}, output[2] = {-1, -1}, messages_pipe[2] = {-1, -1};
  int exec_status[2] = {-1, -1};
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
      pipe2(messages_pipe, O_CLOEXEC) != 0 || pipe2(exec_status, O_CLOEXEC) != 0) {
    error = format(messages::kCannotRunGnuplot, std::strerror(errno));
    close_all({input[0], input[1], output[0], output[1], messages_pipe[0], messages_pipe[1],
               exec_status[0], exec_status[1]});
    return false;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    error = format(messages::kCannotRunGnuplot, std::strerror(errno));
    close_all({input[0], input[1], output[0], output[1], messages_pipe[0], messages_pipe[1],
               exec_status[0], exec_status[1]});
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here to exec. dup2 clears close-on-exec.
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(messages_pipe[1], STDERR_FILENO);
    const char* argv[] = {"gnuplot", "-c", "/dev/stdin", title.c_str(), nullptr};
    execvp("gnuplot", const_cast<char* const*>(argv));
    const int reason = errno;
    (void)!write(exec_status[1], &reason, sizeof reason);
    _exit(127);
  }
  close_all({input[0], output[1], messages_pipe[1], exec_status[1]});

  // gnuplot may stop reading early; its exit status tells, not a SIGPIPE.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);
  fcntl(input[1], F_SETFL, fcntl(input[1], F_GETFL) | O_NONBLOCK);

  FILE* to = picture.file();
  size_t written = 0, received = 0;
  int write_errno = 0;
  std::string said;  // the tail of gnuplot's messages
  char buffer[65536];
  int to_gnuplot = input[1], from_gnuplot = output[0], from_messages = messages_pipe[0];
  while (from_gnuplot >= 0 || from_messages >= 0) {
    if (to_gnuplot >= 0 && written == text.size()) {
      close(to_gnuplot);
      to_gnuplot = -1;
    }
    struct pollfd ends[3] = {
        {to_gnuplot, POLLOUT, 0}, {from_gnuplot, POLLIN, 0}, {from_messages, POLLIN, 0}};
    if (poll(ends, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (to_gnuplot >= 0 && ends[0].revents != 0) {
      const ssize_t n = write(to_gnuplot, text.data() + written, text.size() - written);
      if (n > 0) {
        written += static_cast<size_t>(n);
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        written = text.size();  // gnuplot stopped reading
      }
    }
    if (from_gnuplot >= 0 && ends[1].revents != 0) {
      const ssize_t n = read(from_gnuplot, buffer, sizeof buffer);
      if (n > 0) {
        received += static_cast<size_t>(n);
        // After a failed write the rest is read and dropped, so that gnuplot ends.
        errno = 0;
        if (write_errno == 0 &&
            std::fwrite(buffer, 1, static_cast<size_t>(n), to) != static_cast<size_t>(n)) {
          write_errno = errno ? errno : EIO;
        }
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(from_gnuplot);
        from_gnuplot = -1;
      }
    }
    if (from_messages >= 0 && ends[2].revents != 0) {
      const ssize_t n = read(from_messages, buffer, sizeof buffer);
      if (n > 0) {
        said.append(buffer, static_cast<size_t>(n));
        if (said.size() > 2 * sizeof buffer) said.erase(0, said.size() - sizeof buffer);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(from_messages);
        from_messages = -1;
      }
    }
  }
  close_all({to_gnuplot, from_gnuplot, from_messages});
  sigaction(SIGPIPE, &previous, nullptr);

  int exec_errno = 0;
  const bool exec_failed = read(exec_status[0], &exec_errno, sizeof exec_errno) ==
                           static_cast<ssize_t>(sizeof exec_errno);
  close(exec_status[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (exec_failed) {
    error = format(messages::kCannotRunGnuplot, std::strerror(exec_errno));
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string reason = last_line_of(said);
    if (reason.empty()) {
      reason = WIFEXITED(status) ? format(messages::kExitStatus, WEXITSTATUS(status))
                                 : format(messages::kKilledBySignal, WTERMSIG(status));
    }
    error = format(messages::kGnuplotFailed, reason.c_str());
    return false;
  }
  errno = 0;
  if (write_errno == 0 && std::fflush(to) != 0) write_errno = errno ? errno : EIO;
  if (write_errno != 0) {
    error =
        format(messages::kCannotWrite, picture.given_name().c_str(), std::strerror(write_errno));
    picture.discard();
    return false;
  }
  if (received == 0) {
    error = format(messages::kGnuplotFailed, messages::kGnuplotDrewNothing);
    return false;
  }
  return true;
}

}  // namespace

PlotFormat plot_format(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return PlotFormat::Unknown;
  }
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "svg") return PlotFormat::Svg;
  if (extension == "png") return PlotFormat::Png;
  if (extension == "pdf") return PlotFormat::Pdf;
  return PlotFormat::Unknown;
}

PlotData largest_components(const PlotData& data) {
  PlotData shown;
  shown.format = data.format;
  shown.title = data.title;
  shown.log_time = data.log_time;
  shown.points = data.points;
  shown.every = data.every;
  shown.final_time = data.final_time;
  shown.cell_statistics = data.cell_statistics;
  const size_t n = data.states.empty() ? 0 : data.states[0].size();
  std::vector<double> peak(n, 0.0);
  for (const std::vector<double>& state : data.states) {
    for (size_t i = 0; i < n; ++i) {
      if (std::fabs(state[i]) > peak[i]) peak[i] = std::fabs(state[i]);
    }
  }
  // First the largest at each output, so that the one on top of the range
  // is drawn wherever it lies; then the largest peaks.
  const size_t k = std::min<size_t>(n, kMostPlottedCurves);
  std::vector<bool> taken(n, false);
  std::vector<size_t> order;
  for (const std::vector<double>& state : data.states) {
    if (order.size() == k || n == 0) break;
    size_t top = 0;
    for (size_t i = 1; i < n; ++i) {
      if (std::fabs(state[i]) > std::fabs(state[top])) top = i;
    }
    if (!taken[top]) {
      taken[top] = true;
      order.push_back(top);
    }
  }
  std::vector<size_t> by_peak(n);
  for (size_t i = 0; i < n; ++i) by_peak[i] = i;
  std::stable_sort(by_peak.begin(), by_peak.end(),
                   [&](size_t a, size_t b) { return peak[a] > peak[b]; });
  for (size_t i : by_peak) {
    if (order.size() == k) break;
    if (!taken[i]) {
      taken[i] = true;
      order.push_back(i);
    }
  }
  std::sort(order.begin(), order.end());
  shown.names = {data.names.empty() ? std::string("t") : data.names[0]};
  for (size_t i : order) shown.names.push_back("y" + std::to_string(i + 1));
  shown.names.push_back("min(y)");
  shown.names.push_back("max(y)");
  for (size_t r = 0; r < data.states.size() && r < data.rows.size(); ++r) {
    std::vector<double> row = {data.rows[r][0]};
    for (size_t i : order) row.push_back(data.states[r][i]);
    row.push_back(data.rows[r][1]);
    row.push_back(data.rows[r][2]);
    shown.rows.push_back(row);
  }
  shown.curves = static_cast<int>(k);
  shown.components = static_cast<int>(n);
  shown.range_band = true;
  return shown;
}

PlotData ensemble_plot(PlotFormat format, const std::string& title, long cells, int n,
                       double final_time, const std::vector<double>& finals) {
  PlotData data;
  data.format = format;
  data.title = title;
  data.points = true;
  data.final_time = final_time;
  if (cells < 1 || n < 1) return data;
  const double values = static_cast<double>(cells) * n;
  data.every =
      values > kMostPlottedValues ? static_cast<long>(std::ceil(values / kMostPlottedValues)) : 1;
  const bool many = n > kMostPlottedCurves;
  data.names = {"cell"};
  if (many) {
    data.names.insert(data.names.end(), {"min(y)", "max(y)"});
  } else {
    for (int i = 1; i <= n; ++i) data.names.push_back("y" + std::to_string(i));
  }
  data.curves = many ? 2 : n;
  for (long c = 0; c < cells; c += data.every) {
    const double* y = &finals[static_cast<size_t>(c) * n];
    std::vector<double> row = {static_cast<double>(c)};
    if (many) {
      const auto [low, high] = std::minmax_element(y, y + n);
      row.insert(row.end(), {*low, *high});
      data.states.emplace_back(y, y + n);
    } else {
      row.insert(row.end(), y, y + n);
    }
    data.rows.push_back(row);
  }
  return data;
}

void add_cell_statistics(PlotData& data, long cells, const std::vector<double>& statistics) {
  data.cell_statistics.clear();
  if (cells < 1 || statistics.size() != static_cast<size_t>(cells) * kCellStatistics) return;
  for (long c = 0; c < cells; c += data.every) {
    const double* counted = &statistics[static_cast<size_t>(c) * kCellStatistics];
    data.cell_statistics.push_back({static_cast<double>(c), counted[0], counted[1], counted[2]});
  }
}

std::string plot_script(const PlotData& data) { return script(data); }

bool draw_plot(const PlotData& data, OutputFile& picture, std::string& error) {
  return run_gnuplot(script(data), data.title, picture, error);
}

bool axes_usable(const GridAxes& axes) {
  return std::isfinite(axes.x_origin) && std::isfinite(axes.y_origin) &&
         std::isfinite(axes.x_spacing) && std::isfinite(axes.y_spacing) && axes.x_spacing != 0.0 &&
         axes.y_spacing != 0.0;
}

bool grid_fits(const GridShape& shape, int whole) {
  if (shape.species < 1 || shape.nx < 1 || shape.ny < 1 || shape.species_stride < 0 ||
      shape.x_stride < 0 || shape.y_stride < 0) {
    return false;
  }
  long points = 0, entries = 0, last = 0, term = 0;
  if (__builtin_mul_overflow(static_cast<long>(shape.nx), static_cast<long>(shape.ny), &points) ||
      __builtin_mul_overflow(points, static_cast<long>(shape.species), &entries) ||
      entries != whole) {
    return false;
  }
  const long counts[] = {shape.species - 1L, shape.nx - 1L, shape.ny - 1L};
  const long strides[] = {shape.species_stride, shape.x_stride, shape.y_stride};
  for (int k = 0; k < 3; ++k) {
    if (__builtin_mul_overflow(counts[k], strides[k], &term) ||
        __builtin_add_overflow(last, term, &last)) {
      return false;
    }
  }
  return last < whole;
}

std::vector<size_t> field_rows(const std::vector<double>& row_times,
                               const std::vector<double>& asked) {
  std::vector<size_t> rows;
  if (row_times.empty()) return rows;
  const size_t last = row_times.size() - 1;
  if (asked.empty()) {
    for (size_t k = 0; k < 4; ++k) rows.push_back((k * last + 1) / 3);
  } else {
    for (double t : asked) {
      size_t nearest = 0;
      for (size_t k = 1; k <= last; ++k) {
        if (std::fabs(row_times[k] - t) < std::fabs(row_times[nearest] - t)) nearest = k;
      }
      rows.push_back(nearest);
    }
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

std::vector<size_t> space_time_rows(size_t count, int whole) {
  std::vector<size_t> rows;
  if (count == 0) return rows;
  const double fit = whole > 0 ? kMostPlottedValues / whole : 0.0;
  const size_t shown =
      fit >= static_cast<double>(count) ? count : std::max<size_t>(2, static_cast<size_t>(fit));
  if (shown >= count) {
    for (size_t k = 0; k < count; ++k) rows.push_back(k);
    return rows;
  }
  for (size_t k = 0; k < shown; ++k)
    rows.push_back((k * (count - 1) + (shown - 1) / 2) / (shown - 1));
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

std::string field_plot_script(const FieldPlotData& data) { return field_script(data); }

bool draw_fields(const FieldPlotData& data, OutputFile& picture, std::string& error) {
  return run_gnuplot(field_script(data), data.title, picture, error);
}

}  // namespace host
