#include "harness/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {
constexpr int kReportFd = 3;

// The peak resident set of this process since its exec, in KiB. (wait4's
// ru_maxrss would also count the pages the child shared with the parent
// between fork and exec, so a parent larger than the child would set a floor.)
long own_peak_kib() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  std::fclose(status);
  return kib;
}

}  // namespace

void write_child_report(const Integration& r) {
  const long peak = own_peak_kib();
  FILE* out = fdopen(kReportFd, "w");
  if (!out) return;
  std::fprintf(out, "%ld %d %ld %ld %ld %ld %ld %ld %ld %ld %ld %a\n", peak, r.ok ? 1 : 0,
               r.counters.nst, r.counters.nfe, r.counters.nni, r.counters.netf, r.counters.nje,
               r.counters.nli, r.rhs_in_solve, r.allocations_in_solve, r.allocations_per_cycle,
               r.checksum);
  std::fprintf(out, "%s\n", r.error.c_str());
  std::fclose(out);
}

bool run_capturing(std::vector<std::string> args, int capture_fd, std::string& output, int& status,
                   std::string& error) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) {
    error = "pipe failed";
    return false;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    error = "fork failed";
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    if (fds[1] != capture_fd) {
      dup2(fds[1], capture_fd);
      close(fds[1]);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (waitpid(pid, &status, 0) != pid) {
    error = "waitpid failed";
    return false;
  }
  return true;
}

ChildRun run_child_process(const std::vector<std::string>& arguments) {
  ChildRun run;
  std::vector<std::string> argv = {"/proc/self/exe"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string report;
  int status = 0;
  if (!run_capturing(argv, kReportFd, report, status, run.error)) return run;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.error =
        "child exited with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return run;
  }
  Integration& r = run.observed;
  int ok = 0;
  char checksum[64] = {0};
  long peak = -1;
  if (std::sscanf(report.c_str(), "%ld %d %ld %ld %ld %ld %ld %ld %ld %ld %ld %63s", &peak, &ok,
                  &r.counters.nst, &r.counters.nfe, &r.counters.nni, &r.counters.netf,
                  &r.counters.nje, &r.counters.nli, &r.rhs_in_solve, &r.allocations_in_solve,
                  &r.allocations_per_cycle, checksum) != 12) {
    run.error = "no report from the child";
    return run;
  }
  r.ok = ok != 0;
  r.checksum = std::strtod(checksum, nullptr);
  const size_t line_end = report.find('\n');
  if (line_end != std::string::npos) {
    r.error = report.substr(line_end + 1);
    while (!r.error.empty() && r.error.back() == '\n') r.error.pop_back();
  }
  run.peak_kib = peak;
  return run;
}

}  // namespace bench
