#include "harness/InstructionCount.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <valgrind/callgrind.h>

#include "harness/ChildProcess.h"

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
  std::string output;
  int status = 0;
  if (!run_capturing(args, STDERR_FILENO, output, status, error)) return -1;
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
