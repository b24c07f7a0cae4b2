#include "host/outputs/Plot.h"

#include <fcntl.h>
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
#include <vector>

#include "host/messages.h"

namespace host {

namespace {

// A private directory for the data and gnuplot's messages, removed on return.
class ScratchDirectory {
 public:
  bool create() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/halvane-plot-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    path = pattern;
    return true;
  }
  // A file in the directory, removed with it.
  std::string file(const std::string& name) {
    names.push_back(name);
    return path + "/" + name;
  }
  const std::string& directory() const { return path; }
  ~ScratchDirectory() {
    if (path.empty()) return;
    for (const std::string& name : names) unlink((path + "/" + name).c_str());
    rmdir(path.c_str());
  }

 private:
  std::string path;
  std::vector<std::string> names;
};

bool write_data(const PlotData& data, const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  for (size_t i = 0; i < data.names.size(); ++i) {
    std::fprintf(out, "%s%s", i ? "," : "", data.names[i].c_str());
  }
  std::fputc('\n', out);
  for (const std::vector<double>& row : data.rows) {
    for (size_t i = 0; i < row.size(); ++i) std::fprintf(out, "%s%.17g", i ? "," : "", row[i]);
    std::fputc('\n', out);
  }
  const bool ok = std::ferror(out) == 0;
  return std::fclose(out) == 0 && ok;
}

// A log axis for the values when all are positive and span three decades;
// rows a log time axis cannot show (the start at t = 0) do not count.
bool log_values(const PlotData& data) {
  double low = 0.0, high = 0.0;
  bool first = true;
  for (const std::vector<double>& row : data.rows) {
    if (data.log_time && !(row[0] > 0.0)) continue;
    for (int c = 1; c <= data.curves; ++c) {
      const double v = row[c];
      if (!(v > 0.0)) return false;
      low = first || v < low ? v : low;
      high = first || v > high ? v : high;
      first = false;
    }
  }
  return !first && high >= 1e3 * low;
}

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

std::string script(const PlotData& data) {
  std::string s = terminal(data.format);
  s += "set output ARG1\n"
       "set datafile separator comma\n"
       "set key autotitle columnheader outside right\n"
       "set title ARG3\n"
       "set xlabel 't'\n"
       "set grid\n";
  if (data.log_time) s += "set logscale x\nset format x '%g'\n";
  if (log_values(data)) s += "set logscale y\nset format y '%.0e'\n";
  s += "plot for [i=2:" + std::to_string(data.curves + 1) +
       "] ARG2 using 1:i with linespoints pointtype 7 pointsize 0.5\n";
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

// The script holds numbers only; the title and the files come as ARG3 and
// ARG2 (the directory of field-R-S.dat, one per time R and species S).
std::string field_script(const FieldPlotData& data) {
  // A row of panels per time, a column per species; a single species in rows of up to four.
  const size_t times = data.times.size(), species = static_cast<size_t>(data.shape.species);
  const size_t columns = species > 1 ? species : std::min<size_t>(times, 4);
  const size_t rows = species > 1 ? times : (times + columns - 1) / columns;
  std::string s = field_terminal(data.format, rows, columns);
  s += "set output ARG1\n"
       "set multiplot layout " +
       std::to_string(rows) + "," + std::to_string(columns) +
       " title ARG3\n"
       "unset key\n"
       "set autoscale fix\n"
       "set size ratio -1\n"
       "set xlabel 'x'\n"
       "set ylabel 'y'\n"
       "set format cb '%.3g'\n"
       "set palette defined (0 '#30123b', 0.25 '#4686fb', 0.5 '#1ae4b6', 0.75 '#faba39', "
       "1 '#7a0403')\n";
  for (size_t r = 0; r < times; ++r) {
    for (size_t c = 0; c < species; ++c) {
      s += "set title '" +
           format(messages::kFieldPanelTitle, static_cast<int>(c + 1), data.times[r]) + "'\n";
      s += "plot ARG2.'/field-" + std::to_string(r + 1) + "-" + std::to_string(c + 1) +
           ".dat' matrix with image\n";
    }
  }
  s += "unset multiplot\n";
  return s;
}

// One species at one time: ny lines of nx values, as gnuplot's matrix reads them.
bool write_field(const std::vector<double>& state, const GridShape& shape, int species,
                 const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  for (int iy = 0; iy < shape.ny; ++iy) {
    for (int ix = 0; ix < shape.nx; ++ix) {
      const long at = species * shape.species_stride + ix * shape.x_stride + iy * shape.y_stride;
      std::fprintf(out, "%s%.9g", ix ? " " : "", state[static_cast<size_t>(at)]);
    }
    std::fputc('\n', out);
  }
  const bool ok = std::ferror(out) == 0;
  return std::fclose(out) == 0 && ok;
}

// gnuplot runs a name that starts with "|" (an output) or "<" (data) as a shell
// command, and gives "-", "+", "++" and the empty name meanings of its own: a
// path reaches it absolute or after "./", and no such name starts that way.
std::string plain_file(const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : "./" + path;
}

// gnuplot echoes the offending command before its reason: the reason is the last line.
std::string last_line_of(const std::string& path) {
  FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) return std::string();
  char buffer[512];
  std::string last;
  while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.find_first_not_of(' ') != std::string::npos) last = line;
  }
  std::fclose(in);
  return last;
}

// Runs gnuplot on the script with ARG1, ARG2 and ARG3; its messages go to errors_path.
bool run_gnuplot(const std::string& text, const std::string& output_argument,
                 const std::string& data_argument, const std::string& title,
                 const std::string& errors_path, std::string& error) {
  int input[2], exec_status[2];
  if (pipe(input) != 0) {
    error = format(messages::kCannotRunGnuplot, std::strerror(errno));
    return false;
  }
  if (pipe2(exec_status, O_CLOEXEC) != 0) {
    error = format(messages::kCannotRunGnuplot, std::strerror(errno));
    close(input[0]);
    close(input[1]);
    return false;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    error = format(messages::kCannotRunGnuplot, std::strerror(errno));
    for (int fd : {input[0], input[1], exec_status[0], exec_status[1]}) close(fd);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
    dup2(input[0], STDIN_FILENO);
    const int null_out = open("/dev/null", O_WRONLY);
    const int err_out = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null_out >= 0) dup2(null_out, STDOUT_FILENO);
    if (err_out >= 0) dup2(err_out, STDERR_FILENO);
    close(input[0]);
    close(input[1]);
    close(exec_status[0]);
    const char* argv[] = {
        "gnuplot",     "-c",   "/dev/stdin", output_argument.c_str(), data_argument.c_str(),
        title.c_str(), nullptr};
    execvp("gnuplot", const_cast<char* const*>(argv));
    const int reason = errno;
    (void)!write(exec_status[1], &reason, sizeof reason);
    _exit(127);
  }
  close(input[0]);
  close(exec_status[1]);

  // gnuplot may stop reading early; its exit status tells, not a SIGPIPE.
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(input[1], text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  close(input[1]);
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
    std::string reason = last_line_of(errors_path);
    if (reason.empty()) {
      reason = WIFEXITED(status) ? format(messages::kExitStatus, WEXITSTATUS(status))
                                 : format(messages::kKilledBySignal, WTERMSIG(status));
    }
    error = format(messages::kGnuplotFailed, reason.c_str());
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

bool draw_plot(const PlotData& data, OutputFile& picture, std::string& error) {
  ScratchDirectory scratch;
  if (!scratch.create()) {
    error = format(messages::kCannotRunGnuplot, std::strerror(errno));
    return false;
  }
  const std::string data_path = scratch.file("data.csv");
  if (!write_data(data, data_path)) {
    error = format(messages::kCannotRunGnuplot, std::strerror(errno));
    return false;
  }
  return run_gnuplot(script(data), plain_file(picture.temporary_path()), plain_file(data_path),
                     data.title, scratch.file("gnuplot.err"), error);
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

bool draw_fields(const FieldPlotData& data, OutputFile& picture, std::string& error) {
  ScratchDirectory scratch;
  if (!scratch.create()) {
    error = format(messages::kCannotRunGnuplot, std::strerror(errno));
    return false;
  }
  for (size_t r = 0; r < data.states.size(); ++r) {
    for (int c = 0; c < data.shape.species; ++c) {
      const std::string name =
          "field-" + std::to_string(r + 1) + "-" + std::to_string(c + 1) + ".dat";
      if (!write_field(data.states[r], data.shape, c, scratch.file(name))) {
        error = format(messages::kCannotRunGnuplot, std::strerror(errno));
        return false;
      }
    }
  }
  return run_gnuplot(field_script(data), plain_file(picture.temporary_path()),
                     plain_file(scratch.directory()), data.title, scratch.file("gnuplot.err"),
                     error);
}

}  // namespace host
