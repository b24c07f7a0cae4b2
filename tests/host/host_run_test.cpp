// Whole runs of halvane-host on small run files: what it prints, the CSV file
// and the plot it writes, a window in the caller's time, derivative output,
// and the summary of a large problem.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "example_problems.h"
#include "host/assembly/LibraryPaths.h"
#include "host/outputs/Plot.h"
#include "host/outputs/Progress.h"
#include "host_process.h"
#include "support/captured_output.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

// Splits CSV text into numbers, one vector per line after the header; `header` may be null. strtod
// turns a blank cell into 0, and a comma at the end of a line adds no cell, so "0,1,0,0,1,,,"
// yields seven values, not eight.
std::vector<std::vector<double>> csv_rows(const std::string& text, std::string* header) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  if (header) *header = line;
  while (std::getline(lines, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) row.push_back(std::strtod(cell.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

// The assembly every run file below shares, for one problem class and port.
std::string assembly(const std::string& library, const std::string& class_name,
                     const std::string& port) {
  // The text ends inside the [connections] table, so whatever a test appends must open a table of
  // its own first. The port name is used on both sides: "Diag" connects solver.Diag to
  // problem.Diag.
  return "libraries = [\"libhalvane.so\", \"" + library + "\"]\n" +
         "[instances]\nsolver = \"Halvane\"\nproblem = \"" + class_name + "\"\n" +
         "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n" +
         "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n" + "\"solver." + port +
         "\" = \"problem." + port + "\"\n";
}

// Compares the whole output text, so the step and iteration counts are pinned along with the
// solution, and so are the blanks at the line ends. The y1 column can be checked by hand: it
// follows exp(-0.01 t), which is 0.99005 at t = 1 and 0.90484 at t = 10.
TEST(HostRun, PrintsTheTableThenTheSolverStatistics) {
  ScratchDirectory directory;
  directory.write("run.toml", assembly("libdecay.so", "DecayChain", "Diag") +
                                  "[problem]\nn = 3\n"
                                  "[solver]\nLinearSolver = \"DIAG\"\nreltol = 1.0e-6\n"
                                  "[output]\ntimes = [1.0, 10.0]\n");
  const HostRun run = host_test::run_host({"run.toml"}, directory.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "           t          y1          y2          y3      max|y|\n"
            "  0.0000e+00  1.0000e+00  0.0000e+00  0.0000e+00  1.0000e+00\n"
            "  1.0000e+00  9.9005e-01  3.0065e-03  9.5060e-06  9.9005e-01\n"
            "  1.0000e+01  9.0484e-01  2.8704e-03  9.0772e-06  9.0484e-01\n"
            "\n"
            "Final Statistics.. \n"
            "\n"
            "nst = 133    nfe  = 223    nsetups = 35    \n"
            "nni = 184    ncfn = 1      netf = 8      hu = 1.655148e+00\n"
            " \n");
}

TEST(HostRun, WritesTheCsvAndThePlotOnlyWhenAskedAndComplete) {
  ScratchDirectory directory;
  const HostRun run = host_test::run_host(
      {KINETICS_RUN_FILE, "--csv", "out.csv", "--plot", "out.svg"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The full listing is compared, so a temporary file left in the working directory fails the test
  // too.
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"out.csv", "out.svg"}));

  std::string header;
  const std::vector<std::vector<double>> rows = csv_rows(directory.read("out.csv"), &header);
  EXPECT_EQ(header, "t,y1,y2,y3,max|y|");
  ASSERT_EQ(rows.size(), 13u) << "the initial state, then 12 output times";
  EXPECT_EQ(rows[0], (std::vector<double>{0.0, 1.0, 0.0, 0.0, 1.0}));
  // Each row holds t, three components and max|y|. Comparing with EXPECT_EQ requires the CSV to
  // carry enough digits for every number to read back as the same double.
  for (size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 5u);
    if (k > 0) {
      // Output times grow tenfold: row 1 is at 0.4, row 2 at 4 and row 12 at 4e10.
      EXPECT_EQ(rows[k][0], 0.4 * std::pow(10.0, static_cast<double>(k - 1)));
    }
    const double largest =
        std::max({std::fabs(rows[k][1]), std::fabs(rows[k][2]), std::fabs(rows[k][3])});
    EXPECT_EQ(rows[k][4], largest);
  }

  const std::string svg = directory.read("out.svg");
  // rfind with position 0 matches only at the very start, so this checks the file's first
  // characters; the closing tag on the next line shows that the plot was written to its end.
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  EXPECT_NE(svg.find("kinetics.toml"), std::string::npos) << "the title";
}

TEST(HostRun, OutputNamesReachGnuplotAsTheyAre) {
  // Quotes, a semicolon and a blank: gnuplot must get the name as an argument,
  // never inside its script or a shell command.
  const std::string name = "it's \"quoted\"; set output 'x.svg' plot.svg";
  ScratchDirectory directory;
  const HostRun run = host_test::run_host({KINETICS_RUN_FILE, "--plot", name}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // One entry under exactly this name: had the quoted part been run as a gnuplot command, an x.svg
  // would appear beside it or instead of it.
  EXPECT_EQ(directory.names(), std::vector<std::string>{name});
  EXPECT_NE(directory.read(name).find("</svg>"), std::string::npos);
}

// gnuplot would run a name that starts with "|" or "<" through a shell: neither
// the plot's name nor $TMPDIR may be taken so.
TEST(HostRun, NoPathReachesAShellThroughGnuplot) {
  ScratchDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  // Both names are made as real directories, so the plot path and $TMPDIR below are usable when
  // taken literally. They are relative, and resolve because run_host changes into this directory
  // before it starts the host.
  for (const char* name : {"|touch X #", "<touch Y #"}) {
    ASSERT_EQ(mkdir(directory.file(name).c_str(), 0700), 0) << name;
  }
  const HostRun run = host_test::run_host({KINETICS_RUN_FILE, "--plot", "|touch X #/p.svg"},
                                          directory.path(), {"TMPDIR=<touch Y #"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Run by a shell, the names would create files X or Y, as "#" turns the rest of the path into a
  // comment. The listing therefore has to show the two directories alone, "<" sorting before "|".
  // It does not descend, so p.svg is read separately.
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"<touch Y #", "|touch X #"}));
  EXPECT_NE(directory.read("|touch X #/p.svg").find("</svg>"), std::string::npos);
}

// /dev/stdout is the host's own standard output, shared: the CSV follows the
// table instead of replacing the file or pipe behind it.
TEST(HostRun, CsvOnStandardOutputFollowsTheTable) {
  ScratchDirectory directory;
  // The first run yields the table and the CSV apart from each other; together they are the
  // expected text for the second run.
  const HostRun to_file =
      host_test::run_host({KINETICS_RUN_FILE, "--csv", "out.csv"}, directory.path());
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  const std::string csv = directory.read("out.csv");
  // A second, empty directory, so that the out.csv of the first run cannot hide a file the second
  // one creates.
  ScratchDirectory elsewhere;
  const HostRun to_stdout =
      host_test::run_host({KINETICS_RUN_FILE, "--csv", "/dev/stdout"}, elsewhere.path());
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  // run_host makes standard output a regular file that is not in append mode. Opening it anew for
  // the CSV would truncate it or write from offset 0 over the table, and this equality would fail.
  // It also fails if the CSV gets ahead of table text still in a buffer.
  EXPECT_EQ(to_stdout.out, to_file.out + csv);
  EXPECT_EQ(elsewhere.names(), std::vector<std::string>{});
}

TEST(HostRun, WindowGivesTheProblemTheCallersTime) {
  // Diurnal kinetics depends on the time of day: a window starting at noon
  // must see noon, not midnight.
  const double noon = 43200.0;
  ScratchDirectory directory;
  // The output times are clock times in seconds: the window opens at 43200 (12:00) and the outputs
  // are at 46800 (13:00) and 50400 (14:00).
  directory.write("run.toml", assembly("libdiurnal.so", "DiurnalKinetics", "Spgmr") +
                                  "[problem]\nmx = 4\nmy = 4\n"
                                  "[solver]\nLinearSolver = \"SPGMR\"\npretype = \"LEFT\"\n"
                                  "gs_type = \"MODIFIED_GS\"\nitol = \"SS\"\nreltol = 1.0e-5\n"
                                  "PrintStats = false\n"
                                  "[output]\nwindow_start = 43200.0\n"
                                  "times = [46800.0, 50400.0]\n");
  const HostRun run = host_test::run_host({"run.toml", "--csv", "out.csv"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<double>> all = csv_rows(directory.read("out.csv"), nullptr);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0][0], noon) << "the initial state, at the window's start";
  // Dropping the initial row lines up rows[k] with direct.t[k], since the reference trajectory is
  // indexed by the requested times alone.
  const std::vector<std::vector<double>> rows(all.begin() + 1, all.end());

  // The reference integrates the same model directly, without the host. Its grid must match mx and
  // my in the run file, or the components would not correspond.
  diurnal::Model model;
  ASSERT_EQ(model.configure("mx", 4.0), 0);
  ASSERT_EQ(model.configure("my", 4.0), 0);
  reference::Problem problem = reference::diurnal_problem(model);
  // Starting the reference at noon is what gives the comparison its meaning: a host that passed
  // the problem a time counted from the window's start would evaluate midnight kinetics and miss
  // these values.
  problem.t0 = noon;
  const reference::Trajectory direct = reference::integrate(problem, {46800.0, 50400.0});
  ASSERT_EQ(direct.result, 0);
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k][0], direct.t[k]) << "t in the caller's time";
    for (int i = 0; i < problem.n; ++i) {
      // Not the same steps (the integrator's clock starts at 0), so within the tolerances.
      EXPECT_NEAR(rows[k][1 + i], direct.y[k][i], 1e-3 * std::fabs(direct.y[k][i]) + 1e-2)
          << "y" << i + 1 << " at t = " << rows[k][0];
    }
  }
}

TEST(HostRun, DerivativeColumnsHoldTheSlope) {
  ScratchDirectory directory;
  directory.write("run.toml", assembly("libkinetics.so", "StiffKinetics", "DenseJacobian") +
                                  "[solver]\nLinearSolver = \"DENSE\"\nreltol = 1.0e-4\n"
                                  "PrintStats = false\n"
                                  "[output]\nderivative = 1\ntimes = [0.4, 4.0, 40.0]\n");
  const HostRun run = host_test::run_host({"run.toml", "--csv", "out.csv"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // Table columns are 12 characters wide. With eight of them, the row checked next spans 8 * 12 +
  // 1 = 97 characters including its newline.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
            "           t          y1          y2          y3      max|y|      dy1/dt      dy2/dt"
            "      dy3/dt\n");
  // No derivative is known at the start, before the first step.
  EXPECT_EQ(run.out.substr(run.out.find('\n') + 1, 97),
            "  0.0000e+00  1.0000e+00  0.0000e+00  0.0000e+00  1.0000e+00           -           -"
            "           -\n");
  const std::string csv = directory.read("out.csv");
  // The inner find locates the first newline and the outer one the second, so this takes the
  // header and the initial row. Slopes that are not known are blank cells here, where the table
  // prints "-".
  EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n') + 1) + 1),
            "t,y1,y2,y3,max|y|,dy1/dt,dy2/dt,dy3/dt\n0,1,0,0,1,,,\n");
  std::vector<std::vector<double>> rows = csv_rows(csv, nullptr);
  ASSERT_EQ(rows.size(), 4u);
  // The initial row must go before the loop: csv_rows reads its blank slopes as zeros and drops
  // the last one, so row[7] would lie past its end.
  rows.erase(rows.begin());
  // The interpolated slope is f(t, y) up to the local error; measured against
  // the largest rate, since dy2/dt is a small difference of large ones.
  kinetics::Model model;
  for (const std::vector<double>& row : rows) {
    double f[3];
    // The components sit next to each other in columns 1 to 3, so the address of the first serves
    // as the y array.
    model.rhs(row[0], &row[1], f);
    const double scale = std::max({std::fabs(f[0]), std::fabs(f[1]), std::fabs(f[2])});
    for (int i = 0; i < 3; ++i) {
      // Columns 5 to 7 hold the slopes, after t, y1 to y3 and max|y|. Each may differ from the
      // right-hand side by 1% of the largest rate in that row.
      EXPECT_NEAR(row[5 + i], f[i], 1e-2 * scale) << "dy" << i + 1 << "/dt at t = " << row[0];
    }
  }
}

// A 3 by 3 grid gives nine components, one more than the table shows singly. The CSV, which has
// them all, is used to recompute the summary expected on screen.
TEST(HostRun, ManyComponentsAreSummarisedOnScreenButNotInTheCsv) {
  ScratchDirectory directory;
  directory.write("run.toml", assembly("libadvdiff.so", "AdvectionDiffusion", "Band") +
                                  "[problem]\nmx = 3\nmy = 3\n"
                                  "[solver]\nLinearSolver = \"BAND\"\nUseDefaultJac = false\n"
                                  "itol = \"SS\"\nreltol = 0.0\nPrintStats = false\n"
                                  "[output]\nlinear = { first = 0.5, step = 0.5, count = 2 }\n");
  const HostRun run = host_test::run_host({"run.toml", "--csv", "out.csv"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // This stream is read on in the loop below: once the note and the header are taken, each pass
  // consumes one table line for one CSV row, so both must hold the same rows in the same order.
  std::istringstream lines(run.out);
  std::string note, header, line;
  std::getline(lines, note);
  std::getline(lines, header);
  EXPECT_EQ(note,
            "N = 9: more than 8 components, so the table shows their minimum and maximum; "
            "--csv writes every component.");
  EXPECT_EQ(header, "           t      min(y)      max(y)      max|y|");

  const std::vector<std::vector<double>> rows = csv_rows(directory.read("out.csv"), nullptr);
  ASSERT_EQ(rows.size(), 3u) << "the initial state, then two output times";
  for (const std::vector<double>& row : rows) {
    ASSERT_EQ(row.size(), 11u) << "t, nine components, max|y|";
    // The range ends before index 10, so it covers the nine components in columns 1 to 9 and
    // leaves out t and the max|y| column, whose value could otherwise be taken for the maximum.
    const auto [low, high] = std::minmax_element(row.begin() + 1, row.begin() + 10);
    char expected[128];
    // Four fields of 12 characters, the table's own format. The CSV values must be precise enough
    // to round to the same printed digits.
    std::snprintf(expected, sizeof expected, "%12.4e%12.4e%12.4e%12.4e", row[0], *low, *high,
                  row[10]);
    std::getline(lines, line);
    EXPECT_EQ(line, expected);
  }
}

// Without a host.ProblemSetup connection, nothing but the run file supplies N, the initial y and
// the tolerances. That is why this file spells out its connections: the shared assembly() text
// always includes that port.
TEST(HostRun, ExplicitInitialValuesServeAProblemWithoutSetupPort) {
  ScratchDirectory directory;
  directory.write("run.toml",
                  "libraries = [\"libhalvane.so\", \"libkinetics.so\"]\n"
                  "[instances]\nsolver = \"Halvane\"\nproblem = \"StiffKinetics\"\n"
                  "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
                  "\"solver.DenseJacobian\" = \"problem.DenseJacobian\"\n"
                  "[solver]\nN = 3\nreltol = 1.0e-4\nPrintStats = false\n"
                  "[initial]\ny = [1, 0, 0]\natol = [1.0e-8, 1.0e-14, 1.0e-6]\n"
                  "[output]\ntimes = [0.4]\n");
  const HostRun run = host_test::run_host({"run.toml"}, directory.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "           t          y1          y2          y3      max|y|\n"
            "  0.0000e+00  1.0000e+00  0.0000e+00  0.0000e+00  1.0000e+00\n"
            "  4.0000e-01  9.8516e-01  3.3862e-05  1.4802e-02  9.8516e-01\n");
}

TEST(HostRun, AProblemGivenTheWrongNStopsBeforeItTouchesMemory) {
  ScratchDirectory directory;
  // N = 2 agrees with the two initial values, so the run file is consistent in itself. The
  // mismatch shows only when the problem, which has three equations, is called.
  directory.write("run.toml",
                  "libraries = [\"libhalvane.so\", \"libkinetics.so\"]\n"
                  "[instances]\nsolver = \"Halvane\"\nproblem = \"StiffKinetics\"\n"
                  "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
                  "\"solver.DenseJacobian\" = \"problem.DenseJacobian\"\n"
                  "[solver]\nN = 2\n"
                  "[initial]\ny = [1, 0]\natol = 1.0e-8\n"
                  "[output]\ntimes = [0.4]\n");
  const HostRun run = host_test::run_host({"run.toml"}, directory.path());
  // run_host reports death by signal n as 128 + n, so this expects the process to have aborted
  // rather than returned an error status.
  EXPECT_EQ(run.status, 128 + SIGABRT);
  EXPECT_EQ(run.err, "StiffKinetics: called with N = 2, but the problem has 3 equations\n");
}

TEST(HostRun, ScalarAbstolOfTheRunFileOverridesTheProblems) {
  // With one scalar tolerance the solver takes the first entry of the vector
  // the host hands it: the run file's abstol must be that entry.
  auto run_with = [](const std::string& abstol) {
    ScratchDirectory directory;
    // The abstol line has to stand before "[output]" to belong to the [solver] table. An empty
    // string leaves the key out, and the problem's own tolerance applies.
    directory.write("run.toml", assembly("libkinetics.so", "StiffKinetics", "DenseJacobian") +
                                    "[solver]\nLinearSolver = \"DENSE\"\nreltol = 1.0e-4\n"
                                    "itol = \"SS\"\n" +
                                    abstol + "[output]\ntimes = [0.4, 40.0]\n");
    return host_test::run_host({"run.toml"}, directory.path());
  };
  const HostRun loose = run_with("abstol = 1.0e-6\n");
  const HostRun tight = run_with("abstol = 1.0e-12\n");
  const HostRun problems = run_with("");
  ASSERT_EQ(loose.status, 0) << loose.err;
  ASSERT_EQ(tight.status, 0) << tight.err;
  ASSERT_EQ(problems.status, 0) << problems.err;
  // The three tables must differ pairwise. If the run file's value were ignored, all three runs
  // would be the same; if only one of the values took effect, one of the pairs would still match.
  EXPECT_NE(loose.out, tight.out);
  EXPECT_NE(loose.out, problems.out);
  EXPECT_NE(tight.out, problems.out);
}

// Starts at t0 = 2 and asks for falling times, so the rows must come out as 2, 1, 0.5 in the order
// requested, not sorted.
TEST(HostRun, OutputTimesMayMoveBackwardFromT0) {
  ScratchDirectory directory;
  directory.write("run.toml", assembly("libdecay.so", "DecayChain", "Diag") +
                                  "[problem]\nn = 2\nlambda_min = 0.5\nlambda_max = 1.0\n"
                                  "[solver]\nLinearSolver = \"DIAG\"\nreltol = 1.0e-8\n"
                                  "t0 = 2.0\nPrintStats = false\n"
                                  "[output]\ntimes = [1.0, 0.5]\n");
  const HostRun run = host_test::run_host({"run.toml", "--csv", "out.csv"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<double>> rows = csv_rows(directory.read("out.csv"), nullptr);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], 2.0);
  EXPECT_EQ(rows[1][0], 1.0);
  EXPECT_EQ(rows[2][0], 0.5);
  // Backward in time the first nuclide grows: y1 = exp(k (2 - t)) with its rate k.
  EXPECT_GT(rows[2][1], rows[1][1]);
  // For a rate k > 0 and a start value of 1, y1 is exp(k) at t = 1 and exp(1.5 k) at t = 0.5,
  // hence 1 < rows[1][1] < rows[2][1].
  EXPECT_GT(rows[1][1], 1.0);
}

// The option takes the next word as its value, and the word after that must still be recognised as
// the run file. The directory given holds no libraries, so the run also shows that the host finds
// them elsewhere.
TEST(HostRun, LibDirBeforeTheRunFileLeavesTheRunFileAlone) {
  ScratchDirectory directory;
  const HostRun run = host_test::run_host(
      {"--lib-dir", directory.path(), KINETICS_RUN_FILE, "--csv", "out.csv"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(directory.names(), std::vector<std::string>{"out.csv"});
}

TEST(HostRun, ThePlotsKindFollowsItsExtension) {
  // Each case pairs a file name with the bytes its format begins with. The upper-case name checks
  // that the extension is matched regardless of case.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"out.svg", "<?xml"}, {"out.png", "\x89PNG\r\n"}, {"OUT.PDF", "%PDF-"}};
  for (const auto& [name, magic] : cases) {
    ScratchDirectory directory;
    const HostRun run = host_test::run_host({KINETICS_RUN_FILE, "--plot", name}, directory.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(directory.read(name).substr(0, magic.size()), magic) << name;
  }
}

// Panel titles and embedded images of an SVG plot, in their order.
std::vector<std::string> panel_titles(const std::string& svg) {
  // A title runs from "species " up to the next "<", where the text element closes: "species 1, t
  // = 0</text>" gives "species 1, t = 0". The search depends on that word appearing in panel
  // titles only.
  std::vector<std::string> titles;
  for (size_t at = svg.find("species "); at != std::string::npos;
       at = svg.find("species ", at + 1)) {
    titles.push_back(svg.substr(at, svg.find('<', at) - at));
  }
  return titles;
}

size_t images_in(const std::string& svg) {
  size_t count = 0;
  // Counts opening tags; a closing "</image>" does not contain "<image" and is not counted twice.
  for (size_t at = svg.find("<image"); at != std::string::npos; at = svg.find("<image", at + 1)) {
    ++count;
  }
  return count;
}

TEST(HostRun, AGridsPlotShowsEachSpeciesAsImages) {
  // This text ends inside the [output] table, so the `extra` line of a case becomes another key of
  // that table. The outputs are at 3600, 7200 and 10800, plus the start at 0.
  const std::string grid = assembly("libdiurnal.so", "DiurnalKinetics", "Spgmr") +
                           "[problem]\nmx = 4\nmy = 3\n"
                           "[solver]\nLinearSolver = \"SPGMR\"\npretype = \"LEFT\"\n"
                           "itol = \"SS\"\nreltol = 1.0e-5\nPrintStats = false\n"
                           "[output]\nlinear = { first = 3600.0, step = 3600.0, count = 3 }\n";
  struct Case {
    const char* name;
    std::string extra;
    std::vector<std::string> titles;
  };
  // In the second case 10000 is nearest to 10800 (800 away, against 2800 to 7200), and so is
  // 11000. The repeat is dropped, which leaves times 0 and 10800 with two species each: four
  // panels.
  const std::vector<Case> cases = {
      // The start, the last output and the two evenly between: all four here.
      {"Chosen",
       "",
       {"species 1, t = 0", "species 2, t = 0", "species 1, t = 3600", "species 2, t = 3600",
        "species 1, t = 7200", "species 2, t = 7200", "species 1, t = 10800",
        "species 2, t = 10800"}},
      // The outputs nearest the times asked for, once each, in time order.
      {"Asked",
       "plot_times = [10000.0, 0.0, 11000.0]\n",
       {"species 1, t = 0", "species 2, t = 0", "species 1, t = 10800", "species 2, t = 10800"}},
  };
  for (const Case& c : cases) {
    ScratchDirectory directory;
    directory.write("run.toml", grid + c.extra);
    const HostRun run = host_test::run_host({"run.toml", "--plot", "out.svg"}, directory.path());
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    const std::string svg = directory.read("out.svg");
    // Order counts here: panels go by time first, then by species.
    EXPECT_EQ(panel_titles(svg), c.titles) << c.name;
    EXPECT_EQ(images_in(svg), c.titles.size()) << c.name << ": one image per panel";
  }
}

TEST(HostPlot, FieldRowsAreTheNearestOnceEachOrChosenEvenly) {
  const std::vector<double> times = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  // With no times requested, at most four rows are picked, evenly spaced and including both ends:
  // 0, 2, 4, 6 out of seven. Shorter runs give every row once.
  EXPECT_EQ(host::field_rows(times, {}), (std::vector<size_t>{0, 2, 4, 6}));
  EXPECT_EQ(host::field_rows({0.0, 1.0}, {}), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(host::field_rows({0.0}, {}), (std::vector<size_t>{0}));
  // 5.4 picks row 5 and 5.6 row 6. Times outside the run go to its ends, -3 to row 0 and 9 to row
  // 6, which is already taken. The result is in row order, not in the order asked.
  EXPECT_EQ(host::field_rows(times, {5.4, -3.0, 5.6, 9.0}), (std::vector<size_t>{0, 5, 6}));
  // Backward runs: the times fall.
  EXPECT_EQ(host::field_rows({2.0, 1.0, 0.5}, {0.6}), (std::vector<size_t>{2}));
}

TEST(HostProgress, LinesOnlyWhenAskedAndStandardErrorIsNoTerminal) {
  // Captured standard error is a file, as in a batch job's log.
  const CapturedOutput asked = capture_output([] {
    // An interval of zero makes every update due at once, so both lines appear without any
    // waiting. The "0 s" expected below holds as long as the updates follow within the first
    // second.
    host::Progress progress(3, true, std::chrono::milliseconds(0));
    progress.update(1, 0.5);
    progress.update(2, 1.0);
  });
  EXPECT_EQ(asked.err,
            "halvane-host: output 1 of 3, t = 0.5, 0 s\nhalvane-host: output 2 of 3, t = 1, 0 s\n");
  EXPECT_EQ(asked.out, "");
  // The interval is zero here too, so the silence can only come from the flag.
  const CapturedOutput not_asked = capture_output([] {
    host::Progress progress(3, false, std::chrono::milliseconds(0));
    progress.update(1, 0.5);
  });
  EXPECT_EQ(not_asked.err, "");
  // The default interval applies here, and the update comes right after construction, before it
  // has passed.
  const CapturedOutput within_interval = capture_output([] {
    host::Progress progress(3, true);
    progress.update(1, 0.5);
  });
  EXPECT_EQ(within_interval.err, "") << "the first line comes after the interval";
}

// One lookup: the library name as written, the run file's directory, the search directories in
// order, and the path that must result.
struct LibraryCase {
  const char* name;
  const char* run_file_directory;
  std::vector<std::string> directories;
  std::string expected;
};

TEST(HostLibraries, NamesResolveAgainstTheRunFileOrTheSearchDirectories) {
  // `first` stays empty, so finding libthere.so shows that the search goes on to the next
  // directory. The file itself is empty: resolving needs its name, not a loadable library.
  ScratchDirectory first, second;
  second.write("libthere.so", "");
  // An absolute path is kept; a name with a slash is taken from the run file's directory, not the
  // search directories; a bare name becomes its path in the directory that has it, or stays as
  // written when none does.
  const std::vector<LibraryCase> cases = {
      {"/abs/libx.so", "runs", {first.path()}, "/abs/libx.so"},
      {"sub/libx.so", "runs", {first.path()}, "runs/sub/libx.so"},
      {"libthere.so", "runs", {first.path(), second.path()}, second.file("libthere.so")},
      {"libnowhere.so", "runs", {first.path(), second.path()}, "libnowhere.so"},
  };
  for (const LibraryCase& c : cases) {
    EXPECT_EQ(host::resolve_library(c.name, c.run_file_directory, c.directories), c.expected)
        << c.name;
  }
}

}  // namespace
