// Breaches of the framework contract end the process by design: a null
// services object in setServices (after one line on standard output), a null
// or foreign one in releaseServices (silently), and a problem port that is
// missing or of the wrong type when setup needs it (the framework names the
// port, the cast check ends the process). The fuzzers never generate these.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/InstanceServices.h"
#include "neo/ComponentRelease.h"
#include "solver_rig.h"

namespace reliability {
namespace {

using testing::KilledBySignal;
using testing::MatchesRegex;
using testing::StrEq;

// A file that the death-test child's standard output goes to, read back by
// the parent (the child is a fork, so both know its name).
class StdoutFile {
 public:
  StdoutFile() {
    char name[] = "/tmp/halvane-breach-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    path = name;
  }
  ~StdoutFile() { std::remove(path.c_str()); }
  void redirect_here() const {
    std::fflush(stdout);
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    dup2(fd, 1);
    close(fd);
  }
  std::string contents() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string path;
};

neo::cca::ComponentRelease* release_part(neo::cca::Component* c) {
  return dynamic_cast<neo::cca::ComponentRelease*>(c);
}

TEST(ContractBreach, NullServicesInSetServicesPrintsOneLineAndAborts) {
  StdoutFile out;
  neo::cca::Component* component = create_Halvane();
  EXPECT_EXIT(
      {
        out.redirect_here();
        component->setServices(nullptr);
      },
      KilledBySignal(SIGABRT), StrEq(""));
  EXPECT_EQ(out.contents(),
            "Got a NULL instead of a ::neo::gov::cca::Services pointer, aborting\n");
  delete component;
}

TEST(ContractBreach, NullOrForeignServicesInReleaseServicesAbortSilently) {
  framework::InstanceServices foreign("other");
  for (neo::cca::Services* wrong : std::vector<neo::cca::Services*>{nullptr, &foreign}) {
    SolverRig rig;
    StdoutFile out;
    EXPECT_EXIT(
        {
          out.redirect_here();
          release_part(rig.component)->releaseServices(wrong);
        },
        KilledBySignal(SIGABRT), StrEq(""));
    EXPECT_EQ(out.contents(), "");
  }
}

// setup with the default linear solver (dense) needs "DenseJacobian".
TEST(ContractBreach, SetupWithTheProblemPortLeftUnconnectedNamesItAndAborts) {
  SolverRig rig("DenseJacobian");
  double y0[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  double abstol[9] = {1e-8, 1e-8, 1e-8, 1e-8, 1e-8, 1e-8, 1e-8, 1e-8, 1e-8};
  EXPECT_EXIT(rig.solver->setup(y0, abstol, nullptr, nullptr), KilledBySignal(SIGABRT),
              MatchesRegex("framework: uses port \"DenseJacobian\" of instance \"solver\" is "
                           "not connected\nBad dynamic cast at [^\n]+:[0-9]+\n"));
}

// A port that is not a BandPort connected to "Band": the narrowing yields null.
TEST(ContractBreach, SetupWithAProblemPortOfAnotherTypeAborts) {
  struct OnlyDiag : DiagPort {
    void f_diag(int, double, cca_vec*, cca_vec*, void*) override {}
  } wrong_port;
  SolverRig rig;
  rig.services.connect("Band", static_cast<DiagPort*>(&wrong_port));
  rig.store()->setProp("LinearSolver", std::string("BAND"));
  double y0[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EXIT(rig.solver->setup(y0, y0, nullptr, nullptr), KilledBySignal(SIGABRT),
              MatchesRegex("Bad dynamic cast at [^\n]+:[0-9]+\n"));
}

}  // namespace
}  // namespace reliability
