// The error file's lifetime: an integrator keeps writing to the file it was
// made with after the store's file is replaced, and no descriptor outlives the
// component, however many components, setups and error files come and go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "integrator/messages.h"
#include "solver_rig.h"
#include "support/captured_output.h"
#include "support/scratch_directory.h"

namespace reliability {
namespace {

namespace im = cvode_classic::messages;

constexpr int n = 4;

int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

int setup(SolverRig& rig, const std::string& error_file) {
  PropObj* p = rig.store();
  p->setProp("N", n);
  p->setProp("PrintStats", 0);
  p->setProp("errfp", error_file);
  double y0[n] = {1.0, 1.0, 1.0, 1.0};
  double abstol[n] = {1.0e-10, 1.0e-10, 1.0e-10, 1.0e-10};
  return rig.solver->setup(y0, abstol, nullptr, nullptr);
}

TEST(ErrorFileLifetime, TheIntegratorKeepsItsFileWhenTheStoresIsReplaced) {
  ScratchDirectory scratch;
  const int descriptors = open_descriptors();
  {
    SolverRig rig;
    ASSERT_EQ(setup(rig, scratch.file("first.log")), 0);
    // Replaced (and closed by the store) while the integrator made with it lives.
    rig.store()->setProp("errfp", scratch.file("second.log"));
    int result = 0;
    const CapturedOutput output = capture_output([&] { result = rig.solver->solve(NAN); });
    EXPECT_EQ(result, -2);
    EXPECT_EQ(file_contents(scratch.file("first.log")),
              std::string(im::kCVodeToutNotFinite) + "\n");
    EXPECT_EQ(file_contents(scratch.file("second.log")), "");
    // The next setup writes to the file now in force.
    ASSERT_EQ(setup(rig, scratch.file("second.log")), 0);
    capture_output([&] { result = rig.solver->solve(NAN); });
    EXPECT_EQ(file_contents(scratch.file("second.log")),
              std::string(im::kCVodeToutNotFinite) + "\n");
    capture_output([&] { rig.solver->free(); });
  }
  EXPECT_EQ(open_descriptors(), descriptors);
}

// No descriptor left for the integrator's own stream on the error file (in a
// child whose descriptor limit is what it holds): formerly "a memory request
// failed", now the system's reason.
TEST(ErrorFileLifetime, NoDescriptorForTheErrorFileSaysSo) {
  ScratchDirectory scratch;
  const std::string errors = scratch.file("errors.log");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open("/dev/null", O_WRONLY);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    SolverRig rig;
    PropObj* p = rig.store();
    p->setProp("N", n);
    p->setProp("PrintStats", 0);
    p->setProp("errfp", errors);
    // Every descriptor from here on is refused.
    int highest = 0;
    for (int fd = 0; fd < 4096; ++fd)
      if (fcntl(fd, F_GETFD) != -1) highest = fd;
    for (int fd = 0; fd < highest; ++fd)
      if (fcntl(fd, F_GETFD) == -1) open("/dev/null", O_RDONLY);  // fills the gap
    const rlimit limit{static_cast<rlim_t>(highest + 1), static_cast<rlim_t>(highest + 1)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    double y0[n] = {1.0, 1.0, 1.0, 1.0};
    double abstol[n] = {1.0e-10, 1.0e-10, 1.0e-10, 1.0e-10};
    _exit(rig.solver->setup(y0, abstol, nullptr, nullptr) == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(file_contents(errors),
            "CVodeMalloc: the error file cannot be shared: Too many open files.\n");
}

// More cycles than a process has descriptors to leak (1024 by default).
TEST(ErrorFileLifetime, NoDescriptorOutlivesTheComponent) {
  ScratchDirectory scratch;
  const int descriptors = open_descriptors();
  for (int cycle = 0; cycle < 1500; ++cycle) {
    SolverRig rig;
    ASSERT_EQ(setup(rig, scratch.file("errors.log")), 0) << cycle;
    int result = -100;
    capture_output([&] { result = rig.solver->solve(1.0); });
    ASSERT_EQ(result, 0) << cycle;
    EXPECT_NEAR(rig.solver->get_result_by_index(0), std::exp(-FaultyDecayProblem::rate(0)), 1e-6);
    // Half the components are destroyed without free: the destructor closes it too.
    if (cycle % 2 == 0) capture_output([&] { rig.solver->free(); });
  }
  EXPECT_EQ(open_descriptors(), descriptors);
  EXPECT_EQ(file_contents(scratch.file("errors.log")), "");
}

}  // namespace
}  // namespace reliability
