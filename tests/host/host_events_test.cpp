// Runs of halvane-host with root functions ([events]) and a stop time, and
// the faults of their run-file entries.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host_process.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

// The kinetics example without statistics, with `extra` before [solver] and
// `solver` inside it.
std::string kinetics(const std::string& extra, const std::string& solver) {
  return "libraries = [\"libhalvane.so\", \"libkinetics.so\"]\n"
         "[instances]\nsolver = \"Halvane\"\nproblem = \"StiffKinetics\"\n"
         "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
         "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
         "\"solver.DenseJacobian\" = \"problem.DenseJacobian\"\n" +
         extra +
         "[solver]\nLinearSolver = \"DENSE\"\nUseDefaultJac = false\nreltol = 1.0e-4\n"
         "PrintStats = false\n" +
         solver + "[output]\ngeometric = { first = 0.4, factor = 1000.0, count = 5 }\n";
}

// The header and the row at the initial time.
const char kHeader[] =
    "           t          y1          y2          y3      max|y|\n"
    "  0.0000e+00  1.0000e+00  0.0000e+00  0.0000e+00  1.0000e+00\n";

TEST(HostEvents, PrintsEachRootBetweenTheRowsAndGoesOn) {
  ScratchDirectory directory;
  directory.write("run.toml", kinetics("[events]\nroots = \"problem.RootFunctions\"\n", ""));
  const HostRun run = host_test::run_host({"run.toml"}, directory.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string(kHeader) +
                         "root at t = 2.6391e-01: g2 rising\n"
                         "  4.0000e-01  9.8516e-01  3.3862e-05  1.4802e-02  9.8516e-01\n"
                         "  4.0000e+02  4.5054e-01  3.2233e-06  5.4946e-01  5.4946e-01\n"
                         "  4.0000e+05  4.9364e-03  1.9842e-08  9.9506e-01  9.9506e-01\n"
                         "root at t = 2.0790e+07: g1 falling\n"
                         "  4.0000e+08  5.2011e-06  2.0804e-11  9.9999e-01  9.9999e-01\n"
                         "  4.0000e+11  2.6284e-10  1.0514e-15  1.0000e+00  1.0000e+00\n");
}

TEST(HostEvents, ATerminalRootEndsTheRunWithARowThere) {
  ScratchDirectory directory;
  directory.write("run.toml", kinetics("[events]\nroots = \"problem.RootFunctions\"\n"
                                       "terminal = true\n",
                                       ""));
  const HostRun run = host_test::run_host({"run.toml", "--csv", "out.csv"}, directory.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string(kHeader) +
                         "  2.6391e-01  9.8997e-01  3.4706e-05  1.0000e-02  9.8997e-01\n"
                         "root at t = 2.6391e-01: g2 rising\n");
  EXPECT_EQ(directory.read("out.csv").substr(0, 18), "t,y1,y2,y3,max|y|\n");
}

TEST(HostEvents, AStopTimeEndsTheRunThereWithoutSteppingPast) {
  ScratchDirectory directory;
  directory.write("run.toml", kinetics("", "itask = \"NORMAL_TSTOP\"\ntstop = 1000.0\n"));
  const HostRun run = host_test::run_host({"run.toml"}, directory.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string(kHeader) +
                         "  4.0000e-01  9.8516e-01  3.3862e-05  1.4802e-02  9.8516e-01\n"
                         "  4.0000e+02  4.5054e-01  3.2233e-06  5.4946e-01  5.4946e-01\n"
                         "  1.0000e+03  3.3691e-01  2.0140e-06  6.6308e-01  6.6308e-01\n"
                         "stopped at the stop time t = 1.0000e+03\n");
}

TEST(HostEvents, AStopTimeOnAnOutputTimeGivesOneRowThere) {
  ScratchDirectory directory;
  directory.write("run.toml", kinetics("", "itask = \"NORMAL_TSTOP\"\ntstop = 400.0\n"));
  const HostRun run = host_test::run_host({"run.toml"}, directory.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, std::string(kHeader) +
                         "  4.0000e-01  9.8516e-01  3.3862e-05  1.4802e-02  9.8516e-01\n"
                         "  4.0000e+02  4.5054e-01  3.2231e-06  5.4946e-01  5.4946e-01\n"
                         "stopped at the stop time t = 4.0000e+02\n");
}

struct BadEvents {
  const char* name;
  std::string extra, solver;
  std::string line;  // after "halvane-host: "
};
// Test output names the case, not the bytes of the record.
void PrintTo(const BadEvents& c, std::ostream* os) { *os << c.name; }

class HostEventFaults : public ::testing::TestWithParam<BadEvents> {};

TEST_P(HostEventFaults, EndTheRunWithOneLine) {
  ScratchDirectory directory;
  directory.write("run.toml", kinetics(GetParam().extra, GetParam().solver));
  const HostRun run = host_test::run_host({"run.toml"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: " + GetParam().line + "\n");
}

const BadEvents bad_events[] = {
    {"UnknownKey", "[events]\nroot = \"problem.RootFunctions\"\n", "",
     "run.toml:10: events.root: unknown key; did you mean roots?"},
    {"NotAPortName", "[events]\nroots = \"RootFunctions\"\n", "",
     "run.toml:10: events.roots: expected \"instance.port\""},
    {"TerminalNotABoolean", "[events]\nroots = \"problem.RootFunctions\"\nterminal = 1\n", "",
     "run.toml:11: events.terminal: expected a boolean, got an integer"},
    {"NoSuchProvidesPort", "[events]\nroots = \"problem.Roots\"\n", "",
     "run.toml:10: events.roots: framework: instance \"problem\" provides no port \"Roots\""},
    {"StopTimeBehindTheStart", "", "itask = \"NORMAL_TSTOP\"\ntstop = -1.0\n",
     "solve to t = 0.4: -2 ILL_INPUT: an input was illegal; the integrator said: [CVODE ERROR] "
     "CVode: The value tstop = -1 is behind current t = 0 in the direction of integration."},
};

INSTANTIATE_TEST_SUITE_P(Each, HostEventFaults, ::testing::ValuesIn(bad_events),
                         [](const ::testing::TestParamInfo<BadEvents>& info) {
                           return info.param.name;
                         });

}  // namespace
