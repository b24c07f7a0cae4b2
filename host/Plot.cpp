#include "host/Plot.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  std::string file(const char* name) const { return path + "/" + name; }
  ~ScratchDirectory() {
    if (path.empty()) return;
    unlink(file("data.csv").c_str());
    unlink(file("gnuplot.err").c_str());
    rmdir(path.c_str());
  }

 private:
  std::string path;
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
  const std::string output_argument = plain_file(picture.temporary_path());
  const std::string data_argument = plain_file(data_path);
  const std::string errors_path = scratch.file("gnuplot.err");
  if (!write_data(data, data_path)) {
    error = format(messages::kCannotRunGnuplot, std::strerror(errno));
    return false;
  }
  const std::string text = script(data);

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
        "gnuplot",          "-c",   "/dev/stdin", output_argument.c_str(), data_argument.c_str(),
        data.title.c_str(), nullptr};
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

}  // namespace host
