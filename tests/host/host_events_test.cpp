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

// The bouncing ball (examples/ball) with `actions` after its root function.
std::string ball(const std::string& actions) {
  return "libraries = [\"libhalvane.so\", \"libball.so\"]\n"
         "[instances]\nsolver = \"Halvane\"\nproblem = \"BouncingBall\"\n"
         "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
         "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
         "\"solver.DenseJacobian\" = \"problem.DenseJacobian\"\n"
         "[events]\nroots = \"problem.RootFunctions\"\ndirections = [\"falling\"]\n" +
         actions +
         "[solver]\nLinearSolver = \"DENSE\"\nUseDefaultJac = false\nreltol = 1.0e-8\n"
         "PrintStats = false\n"
         "[output]\nlinear = { first = 1.0, step = 1.0, count = 4 }\n";
}

const char kBounce[] =
    "[[events.action]]\nroot = 1\ncomponent = 1\nset = 0.0\n"
    "[[events.action]]\nroot = 1\ncomponent = 2\nscale = -0.8\n";

TEST(HostEvents, EachBounceIsALineAndARowAndTheRunGoesOnFromIt) {
  ScratchDirectory directory;
  directory.write("run.toml", ball(kBounce));
  const HostRun run = host_test::run_host({"run.toml", "--csv", "out.csv"}, directory.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "           t          y1          y2      max|y|\n"
            "  0.0000e+00  1.0000e+01  0.0000e+00  1.0000e+01\n"
            "  1.0000e+00  5.0950e+00 -9.8100e+00  9.8100e+00\n"
            "root at t = 1.4278e+00: g1 falling\n"
            "  1.4278e+00  0.0000e+00  1.1206e+01  1.1206e+01\n"
            "  2.0000e+00  4.8057e+00  5.5929e+00  5.5929e+00\n"
            "  3.0000e+00  5.4936e+00 -4.2171e+00  5.4936e+00\n"
            "root at t = 3.7124e+00: g1 falling\n"
            "  3.7124e+00  0.0000e+00  8.9646e+00  8.9646e+00\n"
            "  4.0000e+00  2.1725e+00  6.1431e+00  6.1431e+00\n");
  // The event column names the root function of each event's row.
  EXPECT_EQ(directory.read("out.csv"),
            "t,y1,y2,max|y|,event\n"
            "0,10,0,10,\n"
            "1,5.0949999377691153,-9.8100000000000023,9.8100000000000023,\n"
            "1.4278431183114793,0,11.205712792508491,11.205712792508491,1\n"
            "2,4.8057077335586333,5.5928537831440996,5.5928537831440996,\n"
            "3,5.4935615157001836,-4.2171462168559035,5.4935615157001836,\n"
            "3.7123921074004866,0,8.9645702323637426,8.9645702323637426,1\n"
            "4,2.172547891225189,6.1431368059625218,6.1431368059625218,\n");
}

TEST(HostEvents, AStopActionEndsTheRunWithTheRowOfTheOtherActions) {
  ScratchDirectory directory;
  directory.write("run.toml", ball("[[events.action]]\nroot = 1\ncomponent = 2\nscale = -0.8\n"
                                   "[[events.action]]\nroot = 1\nstop = true\n"));
  const HostRun run = host_test::run_host({"run.toml", "--csv", "out.csv"}, directory.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "           t          y1          y2      max|y|\n"
            "  0.0000e+00  1.0000e+01  0.0000e+00  1.0000e+01\n"
            "  1.0000e+00  5.0950e+00 -9.8100e+00  9.8100e+00\n"
            "root at t = 1.4278e+00: g1 falling\n"
            "  1.4278e+00 -3.1547e-13  1.1206e+01  1.1206e+01\n");
  EXPECT_EQ(directory.read("out.csv"),
            "t,y1,y2,max|y|,event\n"
            "0,10,0,10,\n"
            "1,5.0949999377691153,-9.8100000000000023,9.8100000000000023,\n"
            "1.4278431183114793,-3.1546987244723823e-13,11.205712792508491,11.205712792508491,1\n");
}

TEST(HostEvents, DirectionsForSomeRootFunctionsOnlyRefuseTheSetup) {
  ScratchDirectory directory;
  directory.write("run.toml", kinetics("[events]\nroots = \"problem.RootFunctions\"\n"
                                       "directions = [\"falling\"]\n",
                                       ""));
  const HostRun run = host_test::run_host({"run.toml"}, directory.path());
  EXPECT_EQ(run.status, 1);
  // The solver's own line, then the host's.
  EXPECT_EQ(run.err,
            "1 root directions are given for 2 root functions: the solver was not set up.\n"
            "halvane-host: setup returned -1\n");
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
    {"ActionsWithoutRoots", "[events]\n[[events.action]]\nroot = 1\nstop = true\n", "",
     "run.toml:10: events.action: actions need events.roots"},
    {"TerminalWithActions",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "terminal = true\n[[events.action]]\nroot = 1\nstop = true\n",
     "",
     "run.toml:11: events.terminal: ends the run at the first root, before any action: give an "
     "action stop = true instead"},
    {"DirectionWord",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "directions = [\"up\", \"both\"]\n",
     "", "run.toml:11: events.directions: expected \"rising\", \"falling\" or \"both\""},
    {"ActionWithoutRoot",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "[[events.action]]\ncomponent = 1\nset = 0.5\n",
     "", "run.toml:11: events.action.root: missing value"},
    {"RootZero",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "[[events.action]]\nroot = 0\nstop = true\n",
     "", "run.toml:12: events.action.root: expected a number of at least 1"},
    {"TwoEffects",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "[[events.action]]\nroot = 1\ncomponent = 1\nset = 0.5\nscale = 2.0\n",
     "", "run.toml:11: events.action: expected exactly one of set, scale and stop"},
    {"NoEffect",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "[[events.action]]\nroot = 1\ncomponent = 1\n",
     "", "run.toml:11: events.action: expected exactly one of set, scale and stop"},
    {"StopFalse",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "[[events.action]]\nroot = 1\nstop = false\n",
     "", "run.toml:13: events.action.stop: expected stop = true (leave it out otherwise)"},
    {"StopWithComponent",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "[[events.action]]\nroot = 1\ncomponent = 2\nstop = true\n",
     "", "run.toml:11: events.action.component: stop takes no component"},
    {"ScaleWithoutComponent",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "[[events.action]]\nroot = 2\nscale = 2.0\n",
     "", "run.toml:11: events.action.component: missing value"},
    {"UnknownActionKey",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "[[events.action]]\nroot = 1\nvalue = 2.0\n",
     "", "run.toml:13: events.action.value: unknown key"},
    {"NoSuchRootFunction",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "[[events.action]]\nroot = 3\nstop = true\n",
     "", "run.toml:11: events.action.root: the problem has 2 root functions"},
    {"NoSuchComponent",
     "[events]\nroots = \"problem.RootFunctions\"\n"
     "[[events.action]]\nroot = 1\ncomponent = 4\nset = 0.0\n",
     "", "run.toml:11: events.action.component: the problem has N = 3 components"},
};

INSTANTIATE_TEST_SUITE_P(Each, HostEventFaults, ::testing::ValuesIn(bad_events),
                         [](const ::testing::TestParamInfo<BadEvents>& info) {
                           return info.param.name;
                         });

}  // namespace
