// Each fault a run file or a run can have ends the host with one line on
// standard error and exit status 1, and leaves no output file behind, whole
// or partial: every case asks for a CSV file, a plot and an HDF5 file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_process.h"
#include "support/address_space_limit.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

struct FaultCase {
  const char* name;
  std::string run_file;
  std::string expected_err;
  bool expect_silent_stdout = true;  // faults found before the solver is set up
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

// Fixtures that stop while the run file is read: each holds just the fault.
std::vector<FaultCase> reading_faults() {
  return {
      {"UnknownTopLevelKey", "librarys = [\"libkinetics.so\"]\n",
       "halvane-host: bad.toml:1: librarys: unknown key; did you mean libraries?\n"},
      {"FirstFaultInFileOrder", "zeta = 1\nalpha = 2\n",
       "halvane-host: bad.toml:1: zeta: unknown key\n"},
      {"UnknownSolverKey", "[solver]\nreltl = 1.0e-4\n",
       "halvane-host: bad.toml:2: solver.reltl: unknown key; did you mean reltol?\n"},
      {"IntegerForARealProperty", "[solver]\nreltol = 1\n",
       "halvane-host: bad.toml:2: solver.reltol: expected a float, got an integer\n"},
      {"IntegerForAnOptionWord", "[solver]\nLinearSolver = 0\n",
       "halvane-host: bad.toml:2: solver.LinearSolver: expected a string, got an integer\n"},
      {"StringForAFlag", "[solver]\nPrintStats = \"yes\"\n",
       "halvane-host: bad.toml:2: solver.PrintStats: expected a boolean or an integer, got a "
       "string\n"},
      {"FloatForAnIntegerOption", "[solver.iopt]\nMXSTEP = 1.5e3\n",
       "halvane-host: bad.toml:2: solver.iopt.MXSTEP: expected an integer, got a float\n"},
      {"UnknownOptionIndex", "[solver.ropt]\nHMAXX = 1.0\n",
       "halvane-host: bad.toml:2: solver.ropt.HMAXX: unknown key; did you mean HMAX?\n"},
      {"SeriesWithoutCount", "[output]\ngeometric = { first = 0.4, factor = 10.0 }\n",
       "halvane-host: bad.toml:2: output.geometric.count: missing value\n"},
      {"GeometricFactorNotPositive",
       "[output]\ngeometric = { first = 0.4, factor = 0, count = 3 }\n",
       "halvane-host: bad.toml:2: output.geometric.factor: expected a positive number\n"},
      {"SeriesTooLong", "[output]\nlinear = { first = 1.0, step = 1.0, count = 1000000000 }\n",
       "halvane-host: bad.toml:2: output.linear.count: expected a count of at most 10000000\n"},
      {"TooManyPlotTimes", "[output]\nplot_times = [1, 2, 3, 4, 5, 6, 7, 8, 9]\n",
       "halvane-host: bad.toml:2: output.plot_times: expected at most 8 times\n"},
      {"ConstraintsNotAnArray", "[solver]\nconstraints = 1\n",
       "halvane-host: bad.toml:2: solver.constraints: expected an array, got an integer\n"},
      {"ConstraintNotANumber", "[solver]\nconstraints = [1, \"x\"]\n",
       "halvane-host: bad.toml:2: solver.constraints: expected a number, got a string\n"},
      {"EmptyTimeList", "[output]\ntimes = []\n",
       "halvane-host: bad.toml:2: output.times: expected at least one value\n"},
      {"TwoSeries", "[output]\ntimes = [1.0]\nlinear = { first = 1.0, step = 1.0, count = 2 }\n",
       "halvane-host: bad.toml:3: output.linear: give only one of times, geometric and linear\n"},
      {"NoOutputTimes", "[output]\nderivative = 1\n",
       "halvane-host: bad.toml:1: output: missing value (times, geometric or linear)\n"},
      {"MissingSection", "libraries = [\"libkinetics.so\"]\n[output]\ntimes = [1.0]\n",
       "halvane-host: bad.toml: instances: missing value\n"},
      {"ConnectionNotInstanceDotPort", "[connections]\n\"solver\" = \"problem.Band\"\n",
       "halvane-host: bad.toml:2: connections.\"solver\": expected \"instance.port\"\n"},
      {"InstanceNamedHost", "[instances]\nhost = \"Halvane\"\n",
       "halvane-host: bad.toml:2: instances.host: the name \"host\" belongs to the host itself\n"},
      {"NulInsideALibraryName", "libraries = [\"lib\\u0000x.so\"]\n",
       "halvane-host: bad.toml:1: libraries: expected a name without a NUL character\n"},
      {"SyntaxError", "[solver\n",
       "halvane-host: bad.toml:1:8: Error while parsing table header: expected ']', saw '\\n'\n"},
  };
}

// The other faults: a complete run file with one line changed.
const char kGoodRunFile[] =
    "libraries = [\"libhalvane.so\", \"libkinetics.so\"]\n"   // 1
    "[instances]\n"                                           // 2
    "solver = \"Halvane\"\n"                                  // 3
    "problem = \"StiffKinetics\"\n"                           // 4
    "[connections]\n"                                         // 5
    "\"host.ODESolver\" = \"solver.ODESolver\"\n"             // 6
    "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"      // 7
    "\"solver.DenseJacobian\" = \"problem.DenseJacobian\"\n"  // 8
    "[solver]\n"                                              // 9
    "LinearSolver = \"DENSE\"\n"                              // 10
    "reltol = 1.0e-4\n"                                       // 11
    "PrintStats = false\n"                                    // 12
    "[output]\n"                                              // 13
    "times = [0.4, 4.0]\n";                                   // 14

// The good run file with each (from, to) replacement made once.
std::string changed(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::string text = kGoodRunFile;
  for (const auto& [from, to] : changes) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

const std::pair<std::string, std::string> kNoProblemSetup = {
    "\"host.ProblemSetup\" = \"problem.ProblemSetup\"", "#"};

std::vector<FaultCase> assembly_faults() {
  return {
      {"MissingLibrary", changed({{"\"libkinetics.so\"", "\"libnothere.so\""}}),
       "halvane-host: bad.toml:1: libraries: framework: cannot open component library "
       "\"libnothere.so\": libnothere.so: cannot open shared object file: No such file or "
       "directory\n"},
      {"MissingFactory", changed({{"\"libkinetics.so\"", "\"libmissing_factory.so\""}}),
       std::string("halvane-host: bad.toml:1: libraries: framework: component library \"") +
           MISSING_FACTORY_LIBRARY +
           "\" does not export factory \"create_Phantom\" of class \"Phantom\"\n"},
      {"UnknownClass", changed({{"\"StiffKinetics\"", "\"StiffKinetix\""}}),
       "halvane-host: bad.toml:4: instances.problem: framework: no loaded component library "
       "offers class \"StiffKinetix\"\n"},
      {"PortNotProvided", changed({{"\"problem.DenseJacobian\"", "\"problem.Dense\""}}),
       "halvane-host: bad.toml:8: connections.\"solver.DenseJacobian\": framework: instance "
       "\"problem\" provides no port \"Dense\"\n"},
      {"HostNotConnectedToASolver", changed({{"\"host.ODESolver\" = \"solver.ODESolver\"", "#"}}),
       "halvane-host: bad.toml:5: connections.\"host.ODESolver\": missing value\n"},
      {"LinearSolverPortNotConnected", changed({{"\"DENSE\"", "\"BAND\""}}),
       "halvane-host: bad.toml:10: solver.LinearSolver: \"BAND\" needs \"solver.Band\" "
       "connected\n"},
      {"OptionWordRejected", changed({{"\"DENSE\"", "\"dense\""}}),
       // The solver's own line, then the host's.
       "Not a valid linear solver.  Marking the component unusable.\n"
       "halvane-host: bad.toml:10: solver.LinearSolver: the solver rejected \"dense\"; did you "
       "mean \"DENSE\"? The words are DENSE, BAND, DIAG, SPGMR, SPBCGS, SPTFQMR, SPFGMR, PCG, "
       "KLU\n"},
      {"OptionWordRejectedForTolerances", changed({{"PrintStats = false", "itol = \"ss\""}}),
       "Not a valid type of tolerance.  Marking the component unusable.\n"
       "halvane-host: bad.toml:12: solver.itol: the solver rejected \"ss\"; did you mean \"SS\"? "
       "The words are SS, SV\n"},
      {"OptionWordRejectedForTheKernels",
       changed({{"PrintStats = false", "LinearAlgebra = \"lapack\""}}),
       "Not a valid linear algebra.  Marking the component unusable.\n"
       "halvane-host: bad.toml:12: solver.LinearAlgebra: the solver rejected \"lapack\"; did you "
       "mean \"LAPACK\"? The words are BUILTIN, LAPACK\n"},
      {"EnsembleWithAStopTime",
       changed({{"PrintStats = false", "itask = \"NORMAL_TSTOP\"\ntstop = 1.0"},
                {"[output]", "[ensemble]\ncells = 4\n[output]"}}),
       "halvane-host: bad.toml:14: ensemble.cells: an ensemble integrates every cell to the last "
       "output time: give no stop-time itask and no [events] with it\n"},
      {"BatchWithNegativeThreads",
       changed({{"[output]", "[ensemble]\ncells = 4\nthreads = -1\n[output]"}}),
       "halvane-host: bad.toml:15: ensemble.threads: expected a count of at least 0\n"},
      {"BatchBalanceNotABoolean",
       changed({{"[output]", "[ensemble]\ncells = 4\nbalance = 1\n[output]"}}),
       "halvane-host: bad.toml:15: ensemble.balance: expected a boolean, got an integer\n"},
      {"NDisagreesWithTheProblem", changed({{"PrintStats = false", "N = 5"}}),
       "halvane-host: bad.toml:12: solver.N: 5 disagrees with the problem's N = 3\n"},
      {"ProblemEntryUnknown", changed({{"[output]", "[problem]\nk4 = 1.0\n[output]"}}),
       "halvane-host: bad.toml:14: problem.k4: the problem does not know this entry\n"},
      {"ProblemEntryRejected", changed({{"[output]", "[problem]\nk1 = -1.0\n[output]"}}),
       "halvane-host: bad.toml:14: problem.k1: the problem rejected this value; expected a "
       "number above 0\n"},
      {"ProblemEntriesWithoutProblemSetup",
       changed({kNoProblemSetup, {"[output]", "[problem]\nk1 = 1.0\n[output]"}}),
       "halvane-host: bad.toml:13: problem: needs \"host.ProblemSetup\" connected to the "
       "problem\n"},
      {"NoNWithoutProblemSetup", changed({kNoProblemSetup}),
       "halvane-host: bad.toml:9: solver.N: missing value (no \"host.ProblemSetup\" gives N)\n"},
      {"InitialValuesOfTheWrongLength",
       changed({kNoProblemSetup,
                {"PrintStats = false", "N = 3"},
                {"[output]", "[initial]\ny = [1.0, 0.0]\natol = 1.0e-8\n[output]"}}),
       "halvane-host: bad.toml:14: initial.y: expected 3 values (N), got 2\n"},
      // Refused before N values are allocated, so this needs no memory at all.
      {"HugeNWithAShortInitialList",
       changed({kNoProblemSetup,
                {"PrintStats = false", "N = 2147483647"},
                {"[output]", "[initial]\ny = [1.0]\natol = 1.0e-8\n[output]"}}),
       "halvane-host: bad.toml:14: initial.y: expected 2147483647 values (N), got 1\n"},
      {"NoToleranceWithoutProblemSetup",
       changed({kNoProblemSetup,
                {"PrintStats = false", "N = 3"},
                {"[output]", "[initial]\ny = [1.0, 0.0, 0.0]\n[output]"}}),
       "halvane-host: bad.toml:13: initial.atol: missing value\n"},
  };
}

// Output times that do not move one way from the start, refused before
// anything is integrated.
std::vector<FaultCase> output_time_faults() {
  return {
      {"TimesTurnBack", changed({{"times = [0.4, 4.0]", "times = [1.0, 2.0, 1.5]"}}),
       "halvane-host: bad.toml:14: output.times: 1.5 follows 2: output times must move strictly "
       "forward from the start time 0\n"},
      {"TimeRepeated", changed({{"times = [0.4, 4.0]", "times = [1.0, 1.0]"}}),
       "halvane-host: bad.toml:14: output.times: 1 follows 1: output times must move strictly "
       "forward from the start time 0\n"},
      {"FirstTimeIsTheStart", changed({{"times = [0.4, 4.0]", "times = [0.0, 1.0]"}}),
       "halvane-host: bad.toml:14: output.times: the first output time 0 is the start time 0 "
       "itself\n"},
      {"NegativeStepAfterAForwardFirst",
       changed({{"times = [0.4, 4.0]", "linear = { first = 0.4, step = -0.1, count = 3 }"}}),
       "halvane-host: bad.toml:14: output.linear: 0.3 follows 0.4: output times must move "
       "strictly forward from the start time 0\n"},
      {"TimesOnBothSidesOfT0",
       changed({{"PrintStats = false", "t0 = 2.0"},
                {"times = [0.4, 4.0]", "geometric = { first = 0.5, factor = 10.0, count = 3 }"}}),
       "halvane-host: bad.toml:14: output.geometric: 5 follows 0.5: output times must move "
       "strictly backward from the start time 2\n"},
      {"TimesBeforeTheWindowStart",
       changed({{"times = [0.4, 4.0]", "window_start = 2.0\ntimes = [1.0, 3.0]"}}),
       "halvane-host: bad.toml:15: output.times: 3 follows 1: output times must move strictly "
       "backward from the start time 2\n"},
  };
}

// Faults of the integration itself: the solver has printed its own account on
// standard output by then.
std::vector<FaultCase> run_faults() {
  return {
      {"SetupRefused", changed({{"reltol = 1.0e-4", "reltol = -1.0e-4"}}),
       "halvane-host: setup returned -1: CVodeMalloc: reltol < 0 illegal.\n", false},
      // The run file's abstol, not the problem's first tolerance, with one scalar tolerance.
      {"ScalarToleranceRefused",
       changed({{"PrintStats = false", "PrintStats = false\nitol = \"SS\"\nabstol = -1.0"}}),
       "halvane-host: setup returned -1: CVodeMalloc: abstol has a negative component.\n", false},
      {"SetupRefusedOnTheErrorFile",
       changed({{"reltol = 1.0e-4", "reltol = -1.0e-4\nerrfp = \"errors.txt\""}}),
       "halvane-host: setup returned -1: CVodeMalloc: reltol < 0 illegal.\n", false},
      {"SolveFails", changed({{"PrintStats = false", "PrintStats = false\niopt.MXSTEP = 5"}}),
       "halvane-host: solve to t = 0.4: -3 TOO_MUCH_WORK: more than MXSTEP steps before t = 0.4; "
       "raise [solver.iopt] MXSTEP; the integrator said: [CVODE ERROR] CVode: At t = "
       "9.15049e-07, mxstep steps taken before reaching tout.\n",
       false},
      {"ConstraintsShortOfN",
       changed({{"PrintStats = false", "PrintStats = false\nconstraints = [1, 1]"}}),
       "halvane-host: bad.toml:13: solver.constraints: expected 3 values (N), got 2\n", false},
      {"ConstraintCodeRefused",
       changed({{"PrintStats = false", "PrintStats = false\nconstraints = [1, 3, 1]"}}),
       "Not a valid constraint code: each is 0, 1, -1, 2 or -2\n"
       "halvane-host: bad.toml:13: solver.constraints: the solver's property store refused this "
       "value\n",
       false},
      {"InitialStateBreaksAConstraint",
       changed({{"PrintStats = false", "PrintStats = false\nconstraints = [2, 2, 2]"}}),
       "halvane-host: solve to t = 0.4: -2 ILL_INPUT: an input was illegal; the integrator said: "
       "[CVODE ERROR] cvInitialSetup: y0 fails to satisfy constraints.\n",
       false},
      {"DerivativeAboveTheOrder", changed({{"[output]", "[output]\nderivative = 6"}}),
       "halvane-host: D_k(0.4, 6): -1 BAD_K: order 6 lies outside 0 to the method's current "
       "order; lower [output] derivative\n",
       false},
  };
}

class HostFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(HostFault, OneLineNonzeroExitAndNoOutputFiles) {
  const FaultCase& fault = GetParam();
  ScratchDirectory directory;
  directory.write("bad.toml", fault.run_file);
  const HostRun run = host_test::run_host(
      {"bad.toml", "--csv", "out.csv", "--plot", "out.svg", "--h5", "out.h5"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, fault.expected_err);
  if (fault.expect_silent_stdout) {
    EXPECT_EQ(run.out, "");
  }
  std::vector<std::string> names = directory.names();
  names.erase(std::remove(names.begin(), names.end(), "errors.txt"), names.end());
  EXPECT_EQ(names, std::vector<std::string>{"bad.toml"});
}

std::string case_name(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Reading, HostFault, ::testing::ValuesIn(reading_faults()), case_name);
INSTANTIATE_TEST_SUITE_P(Assembly, HostFault, ::testing::ValuesIn(assembly_faults()), case_name);
INSTANTIATE_TEST_SUITE_P(OutputTimes, HostFault, ::testing::ValuesIn(output_time_faults()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Integration, HostFault, ::testing::ValuesIn(run_faults()), case_name);

TEST(HostOutputFault, UnwritableCsvStopsTheRunBeforeItStarts) {
  ScratchDirectory directory;
  directory.write("good.toml", kGoodRunFile);
  const HostRun run =
      host_test::run_host({"good.toml", "--csv", "missing/out.csv"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: cannot write missing/out.csv: No such file or directory\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"good.toml"});
}

TEST(HostOutputFault, NoGnuplotLeavesNeitherPlotNorCsv) {
  ScratchDirectory directory;
  directory.write("good.toml", kGoodRunFile);
  const HostRun run = host_test::run_host({"good.toml", "--csv", "out.csv", "--plot", "out.svg"},
                                          directory.path(), {"PATH=/nonexistent"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: cannot run gnuplot: No such file or directory\n");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"good.toml"});
}

TEST(HostOutputFault, FailingGnuplotIsReportedByItsLastLine) {
  ScratchDirectory bin;
  bin.write(
      "gnuplot",
      "#!/bin/sh\necho '      plot x' >&2\necho '\"/dev/stdin\" line 9: no such terminal' >&2\n"
      "exit 1\n");
  ASSERT_EQ(chmod(bin.file("gnuplot").c_str(), 0755), 0);
  ScratchDirectory directory;
  directory.write("good.toml", kGoodRunFile);
  const HostRun run = host_test::run_host({"good.toml", "--csv", "out.csv", "--plot", "out.svg"},
                                          directory.path(), {"PATH=" + bin.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: gnuplot failed: \"/dev/stdin\" line 9: no such terminal\n");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"good.toml"});
}

// Read only up to a bound: a device that never ends is refused, not read until
// memory runs out.
TEST(HostRunFile, OneThatNeverEndsIsRefusedAtItsSizeBound) {
  ScratchDirectory directory;
  const HostRun run = host_test::run_host({"/dev/zero", "--csv", "out.csv"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: /dev/zero: cannot read: larger than 64 MiB\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(directory.names(), std::vector<std::string>{});
}

// A problem whose N cannot be had: the host's own vectors of N values fail
// under a real memory limit. One line, and the temporary CSV file is gone.
TEST(HostOutOfMemory, IsOneLineAndLeavesNoTemporaryFile) {
  if (!address_space::limits_work()) GTEST_SKIP() << "no address-space limit under the sanitizer";
  ScratchDirectory directory;
  directory.write("huge.toml",
                  "libraries = [\"libhalvane.so\", \"libdecay.so\"]\n"
                  "[instances]\nsolver = \"Halvane\"\nproblem = \"DecayChain\"\n"
                  "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
                  "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
                  "\"solver.Diag\" = \"problem.Diag\"\n"
                  "[problem]\nn = 1000000000\n"
                  "[solver]\nLinearSolver = \"DIAG\"\n"
                  "[output]\ntimes = [1.0]\n");
  const HostRun run =
      host_test::run_host({"huge.toml", "--csv", "out.csv"}, directory.path(), {}, 1ul << 30);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: out of memory\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"huge.toml"});
}

TEST(HostUsage, RunFileIsRequired) {
  ScratchDirectory directory;
  const HostRun run = host_test::run_host({}, directory.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "halvane-host: RUNFILE is required (see --help)\n");
  EXPECT_EQ(run.out, "");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string expected_err;
};

// Outputs that would replace the run file or each other, and plot names of no
// known kind: refused as usage errors before anything is read or written.
TEST(HostUsage, OutputsThatClashOrHaveNoKindAreRefused) {
  const std::vector<UsageCase> cases = {
      {"CsvIsTheRunFile",
       {"good.toml", "--csv", "good.toml"},
       "halvane-host: --csv good.toml: the same file as the run file\n"},
      {"CsvIsTheRunFileByAnotherName",
       {"good.toml", "--csv", "./sub/../good.toml"},
       "halvane-host: --csv ./sub/../good.toml: the same file as the run file\n"},
      {"CsvIsASymbolicLinkToTheRunFile",
       {"good.toml", "--csv", "sub/link.toml"},
       "halvane-host: --csv sub/link.toml: the same file as the run file\n"},
      {"CsvIsAHardLinkToTheRunFile",
       {"good.toml", "--csv", "link.csv"},
       "halvane-host: --csv link.csv: the same file as the run file\n"},
      {"PlotIsTheCsv",
       {"good.toml", "--csv", "out.svg", "--plot", "sub/../out.svg"},
       "halvane-host: --plot sub/../out.svg: the same file as --csv\n"},
      {"Hdf5IsTheCsv",
       {"good.toml", "--csv", "out.h5", "--h5", "./out.h5"},
       "halvane-host: --h5 ./out.h5: the same file as --csv\n"},
      {"PlotOfNoKnownKind",
       {"good.toml", "--plot", "out.gif"},
       "halvane-host: --plot out.gif: expected a name ending in .svg, .png or .pdf\n"},
      {"PlotWithoutExtension",
       {"good.toml", "--plot", "out"},
       "halvane-host: --plot out: expected a name ending in .svg, .png or .pdf\n"},
      {"UnknownOption",
       {"good.toml", "--cvs", "out.csv"},
       "halvane-host: The following arguments were not expected: out.csv --cvs (see --help)\n"},
  };
  for (const UsageCase& c : cases) {
    ScratchDirectory directory;
    directory.write("good.toml", kGoodRunFile);
    ASSERT_EQ(mkdir(directory.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(link(directory.file("good.toml").c_str(), directory.file("link.csv").c_str()), 0);
    ASSERT_EQ(symlink("../good.toml", directory.file("sub/link.toml").c_str()), 0);
    const HostRun run = host_test::run_host(c.arguments, directory.path());
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.err, c.expected_err) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_EQ(directory.names(), (std::vector<std::string>{"good.toml", "link.csv", "sub"}))
        << c.name;
    EXPECT_EQ(directory.read("good.toml"), kGoodRunFile) << c.name;
  }
}

}  // namespace
