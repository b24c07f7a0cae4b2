#include "harness/InstructionCount.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <valgrind/callgrind.h>

namespace bench {

void toggle_instruction_collection() { CALLGRIND_TOGGLE_COLLECT; }

double count_instructions(const std::string& case_id, const std::string& side, int count,
                          std::string& error) {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) {
    error = "cannot find the bench executable";
    return -1;
  }
  self[len] = '\0';
  std::vector<std::string> args = {"valgrind",
                                   "--tool=callgrind",
                                   "--collect-atstart=no",
                                   "--callgrind-out-file=/dev/null",
                                   self,
                                   "--count-instructions",
                                   case_id,
                                   side,
                                   std::to_string(count)};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) {
    error = "pipe failed";
    return -1;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    error = "fork failed";
    return -1;
  }
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string output;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "valgrind not found"
                                                           : "the counting run failed";
    return -1;
  }
  // callgrind's summary line: "==pid== Collected : 123456"
  const size_t at = output.rfind("Collected :");
  if (at == std::string::npos) {
    error = "no count in valgrind's output";
    return -1;
  }
  return std::strtod(output.c_str() + at + std::strlen("Collected :"), nullptr);
}

}  // namespace bench
