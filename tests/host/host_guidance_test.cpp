// What the host says to a user who asks, or who got something wrong: where
// its documents are, and lines that say what to do. Each case compares the
// whole of what the host wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/outputs/Progress.h"
#include "host/setup/EntryRangeText.h"
#include "host_process.h"
#include "support/captured_output.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

TEST(HostGuidance, HelpNamesWhereTheDocumentsAre) {
  ScratchDirectory dir;
  const HostRun run = host_test::run_host({"--help"}, dir.path());
  EXPECT_EQ(run.status, 0);
  const std::string last =
      "\nDocuments, in " SOURCE_DIR
      "/docs: properties.md, every solver property with its "
      "default, range and words, the iopt and ropt entries and every result; mpi.md, runs "
      "under mpirun; hdf5-output.md, the --h5 file's layout.\n";
  ASSERT_GE(run.out.size(), last.size());
  EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
}

// The stiff kinetics with the dense solver; `solver` adds [solver] lines and
// `after` tables after it.
std::string kinetics(const std::string& solver, const std::string& after = "") {
  return "libraries = [\"libhalvane.so\", \"libkinetics.so\"]\n"
         "[instances]\nsolver = \"Halvane\"\nproblem = \"StiffKinetics\"\n"
         "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
         "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
         "\"solver.DenseJacobian\" = \"problem.DenseJacobian\"\n"
         "[solver]\nLinearSolver = \"DENSE\"\nreltol = 1.0e-4\nPrintStats = false\n" +
         solver + after + "[output]\ntimes = [0.4, 4.0]\n";
}

struct LineCase {
  const char* name;
  std::string run_file;
  std::string err;          // the host's line, without "halvane-host: "
  std::string before = "";  // a component's own line before it
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class HostLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(HostLine, IsTheWholeOfStandardError) {
  ScratchDirectory dir;
  dir.write("run.toml", GetParam().run_file);
  const HostRun run = host_test::run_host({"run.toml"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, GetParam().before + "halvane-host: " + GetParam().err + "\n");
}

// A failed solve repeats the integrator's own line, which it wrote on
// standard output before the error statistics, or on its error file.
const LineCase failed_solves[] = {
    {"ZeroTolerancesOnStandardOutput", kinetics("", "[initial]\natol = 0.0\n"),
     "solve to t = 0.4: -2 ILL_INPUT: an input was illegal; the integrator said: [CVODE ERROR] "
     "cvInitialSetup: Initial ewt has component(s) equal to zero (illegal)."},
    {"TooMuchWorkOnTheErrorFile", kinetics("errfp = \"errors.txt\"\niopt.MXSTEP = 5\n"),
     "solve to t = 0.4: -3 TOO_MUCH_WORK: more than MXSTEP steps before t = 0.4; raise "
     "[solver.iopt] MXSTEP; the integrator said: [CVODE ERROR] CVode: At t = 9.15049e-07, "
     "mxstep steps taken before reaching tout."},
    // k1 = inf: f is not finite at the initial state, and the steps fail on
    // it; neither MXSTEP nor the tolerances would help.
    {"ANonFiniteRightHandSide", kinetics("", "[problem]\nk1 = inf\n"),
     "solve to t = 0.4: -6 CONV_FAILURE: a value that is not a finite number stopped the steps; "
     "check the initial values and the problem's f, Jacobian or preconditioner; the integrator "
     "said: CVode: not finite: the state at the time reached, t = 0: its component 1 is -nan."},
};
// An ensemble's cells repeat the integrator's line as a single run does.
const LineCase failed_cells[] = {
    {"SetupRefused", kinetics("itol = \"SS\"\nabstol = -1.0\n", "[ensemble]\ncells = 3\n"),
     "cell 0: setup returned -1: CVodeMalloc: abstol has a negative component."},
    {"SolveFails", kinetics("iopt.MXSTEP = 5\n", "[ensemble]\ncells = 3\n"),
     "cell 0: solve to t = 0.4: -3 TOO_MUCH_WORK: more than MXSTEP steps before t = 0.4; raise "
     "[solver.iopt] MXSTEP; the integrator said: [CVODE ERROR] CVode: At t = 9.15049e-07, "
     "mxstep steps taken before reaching tout."},
};
INSTANTIATE_TEST_SUITE_P(FailedCell, HostLine, ::testing::ValuesIn(failed_cells),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return info.param.name;
                         });
INSTANTIATE_TEST_SUITE_P(FailedSolve, HostLine, ::testing::ValuesIn(failed_solves),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return info.param.name;
                         });

// An unknown key or word a slip away from a known one names it; the keys and
// words are the schema's for [solver], the reader's own elsewhere.
const LineCase near_names[] = {
    {"TopLevelKey", "solvr = 1\n", "run.toml:1: solvr: unknown key; did you mean solver?"},
    {"SolverKeyInAnotherCase", kinetics("RelTol = 1.0e-4\n"),
     "run.toml:13: solver.RelTol: unknown key; did you mean reltol?"},
    {"OutputKey", "[output]\ntime = [1.0]\n",
     "run.toml:2: output.time: unknown key; did you mean times?"},
    {"SwappedLettersInASeries", "[output]\nlinear = { frist = 1.0, step = 1.0, count = 2 }\n",
     "run.toml:2: output.linear.frist: unknown key; did you mean first?"},
    {"InitialKey", "[initial]\natl = 1.0\n",
     "run.toml:2: initial.atl: unknown key; did you mean atol?"},
    {"NothingNear", "[solver]\nzzzzzz = 1\n", "run.toml:2: solver.zzzzzz: unknown key"},
    {"OptionWord", kinetics("itask = \"NORMAL_TSOTP\"\ntstop = 1.0\n"),
     "run.toml:13: solver.itask: the solver rejected \"NORMAL_TSOTP\"; did you mean "
     "\"NORMAL_TSTOP\"? The words are NORMAL, ONE_STEP, NORMAL_TSTOP, ONE_STEP_TSTOP",
     "Not a valid CVODE mode.  Marking the component unusable.\n"},
};
INSTANTIATE_TEST_SUITE_P(NearName, HostLine, ::testing::ValuesIn(near_names),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return info.param.name;
                         });

// A problem with its [problem] entries, and `after` them more tables.
std::string problem_run_file(const std::string& library, const std::string& class_name,
                             const std::string& port, const std::string& problem,
                             const std::string& after = "") {
  return "libraries = [\"libhalvane.so\", \"" + library +
         "\"]\n"
         "[instances]\nsolver = \"Halvane\"\nproblem = \"" +
         class_name +
         "\"\n"
         "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
         "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
         "\"solver." +
         port + "\" = \"problem." + port + "\"\n[problem]\n" + problem + after +
         "[output]\ntimes = [1.0]\n";
}

// A rejected problem value says the range the problem declares, where the
// value lies outside it; the plain line where it declares none, or where the
// value lies inside and breaks a rule between entries.
const LineCase rejected_values[] = {
    {"PositiveRate", kinetics("", "[problem]\nk1 = -1.0\n"),
     "run.toml:14: problem.k1: the problem rejected this value; expected a number above 0"},
    {"WholeCell", kinetics("", "[problem]\ncell = 0.5\n"),
     "run.toml:14: problem.cell: the problem rejected this value; expected a whole number from "
     "0 to 1e+15"},
    {"TooFewPoints", problem_run_file("libdiurnal.so", "DiurnalKinetics", "Spgmr", "mx = 1\n"),
     "run.toml:10: problem.mx: the problem rejected this value; expected a whole number from 2 "
     "to 536870911"},
    {"EachInsideTheirProductTooLarge",
     problem_run_file("libdiurnal.so", "DiurnalKinetics", "Spgmr", "mx = 100000\nmy = 100000\n"),
     "run.toml:11: problem.my: the problem rejected this value"},
    {"TooFewSpecies", problem_run_file("libchain.so", "ReactionChain", "Sparse", "n = 3\n"),
     "run.toml:10: problem.n: the problem rejected this value; expected a whole number from 4 "
     "to 100000"},
    {"SpeciesInsideTheRangeRefused",
     problem_run_file("libchain.so", "ReactionChain", "Sparse", "n = 97\n"),
     "run.toml:10: problem.n: the problem rejected this value"},
    {"InfiniteDecayConstant",
     problem_run_file("libdecay.so", "DecayChain", "Diag", "lambda_max = inf\n"),
     "run.toml:10: problem.lambda_max: the problem rejected this value; expected a finite "
     "number above 0"},
    {"NoRangeDeclared",
     problem_run_file("libshaped_problem.so", "ShapedProblem", "Diag", "n = 1.5\n"),
     "run.toml:10: problem.n: the problem rejected this value"},
    // An ensemble's cell numbers, which the host gives.
    {"CellPastTheLast",
     problem_run_file("libshaped_problem.so", "ShapedProblem", "Diag", "last_cell = 2\n",
                      "[solver]\nLinearSolver = \"DIAG\"\n[ensemble]\ncells = 4\n"),
     "run.toml:13: ensemble.cells: the problem does not take entry \"cell\" = 3; expected a "
     "whole number from 0 to 2"},
    {"CellInsideTheRange",
     problem_run_file("libshaped_problem.so", "ShapedProblem", "Diag",
                      "last_cell = 2\nrefused_cell = 1\n",
                      "[solver]\nLinearSolver = \"DIAG\"\n[ensemble]\ncells = 4\n"),
     "run.toml:14: ensemble.cells: the problem does not take entry \"cell\" = 1"},
};
INSTANTIATE_TEST_SUITE_P(RejectedValue, HostLine, ::testing::ValuesIn(rejected_values),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return info.param.name;
                         });

// Every form of a declared range, and whether a value breaks it.
TEST(HostGuidance, ARangeIsSaidAsItIsDeclared) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    EntryRange range;
    std::string text;
    double inside, outside;
  };
  const std::vector<Case> cases = {
      {{2, 1000, true, true, true}, "a whole number from 2 to 1000", 1000, 2.5},
      {{0, 1, false, true, false}, "a number above 0 and at most 1", 1, 0},
      {{0, 1, true, false, false}, "a number of at least 0 and below 1", 0, 1},
      {{0, 1, false, false, false}, "a number above 0 and below 1", 0.5, 1},
      {{1, inf, true, true, true}, "a whole number of at least 1", 7, 0},
      {{0, inf, false, true, false}, "a number above 0", 1e-300, -0.0},
      {{-inf, 2147483647, true, true, true},
       "a whole number of at most 2147483647",
       -5,
       2147483648},
      {{-inf, 0.1, true, false, false}, "a number below 0.1", -1, 0.1},
      {{-inf, inf, true, true, true}, "a whole number", -3, 0.5},
      {{0, inf, false, false, false}, "a finite number above 0", 1e308, inf},
      {{-inf, inf, false, false, false}, "a finite number", -1e308, -inf},
      {{-inf, inf, true, true, false}, "", 1, std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(host::entry_range_text(c.range), c.text);
    EXPECT_FALSE(host::outside_range(c.range, c.inside));
    if (!c.text.empty()) {
      EXPECT_TRUE(host::outside_range(c.range, c.outside));
    }
  }
  EXPECT_TRUE(host::outside_range({0, 1, true, true, false}, std::nan("")));
}

TEST(HostGuidance, AFailedSolvePassesTheIntegratorsLineOnUnchanged) {
  ScratchDirectory dir;
  dir.write("run.toml", kinetics("", "[initial]\natol = 0.0\n"));
  const HostRun run = host_test::run_host({"run.toml"}, dir.path());
  const std::string line =
      "[CVODE ERROR] cvInitialSetup: Initial ewt has component(s) equal to zero (illegal).\n";
  const std::string table =
      "           t          y1          y2          y3      max|y|\n"
      "  0.0000e+00  1.0000e+00  0.0000e+00  0.0000e+00  1.0000e+00\n";
  ASSERT_GE(run.out.size(), table.size() + line.size());
  EXPECT_EQ(run.out.substr(0, table.size() + line.size()), table + line);
}

TEST(HostGuidance, AStopTimeWithoutAStopTimeTaskIsOneWarningAndTheRunGoesOn) {
  ScratchDirectory dir;
  dir.write("run.toml", kinetics("tstop = 1.0\n"));  // line 13
  const HostRun run = host_test::run_host({"run.toml"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "halvane-host: run.toml:13: solver.tstop: warning: no effect with itask = \"NORMAL\": "
            "only \"NORMAL_TSTOP\" and \"ONE_STEP_TSTOP\" stop there; the run goes on to the last "
            "output time\n");
  EXPECT_NE(run.out.find("  4.0000e+00  9.0551e-01"), std::string::npos) << run.out;
}

// An ensemble's progress lines (--progress, standard error a file): cells
// done of all; over ranks, the writing rank's own share, said as such.
TEST(HostGuidance, AnEnsemblesProgressCountsCells) {
  const CapturedOutput serial = capture_output([] {
    host::Progress progress =
        host::Progress::for_cells(1000, 1000, 1, true, std::chrono::milliseconds(0));
    progress.update_cells(1);
    progress.update_cells(2);
  });
  EXPECT_EQ(serial.err,
            "halvane-host: cell 1 of 1000 done, 0 s\nhalvane-host: cell 2 of 1000 done, 0 s\n");
  const CapturedOutput ranks = capture_output([] {
    host::Progress progress =
        host::Progress::for_cells(1000, 250, 4, true, std::chrono::milliseconds(0));
    progress.update_cells(7);
  });
  EXPECT_EQ(ranks.err,
            "halvane-host: rank 0: cell 7 of its 250 done (1000 cells over 4 ranks), 0 s\n");
  const CapturedOutput not_asked = capture_output([] {
    host::Progress progress =
        host::Progress::for_cells(1000, 1000, 1, false, std::chrono::milliseconds(0));
    progress.update_cells(1);
  });
  EXPECT_EQ(not_asked.err, "");
}

}  // namespace
