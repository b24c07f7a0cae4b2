// Runs of halvane-host with [sensitivity]: the kinetics example's rate
// constants chosen by name, their dy/dk columns in the CSV file against
// CVODES' answer file, and the faults of the table's entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "host_process.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

// The kinetics example at CVODES' example's tolerances, without statistics,
// with `sensitivity` after [solver].
std::string kinetics(const std::string& sensitivity) {
  return "libraries = [\"libhalvane.so\", \"libkinetics.so\"]\n"
         "[instances]\nsolver = \"Halvane\"\nproblem = \"StiffKinetics\"\n"
         "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
         "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
         "\"solver.DenseJacobian\" = \"problem.DenseJacobian\"\n"
         "[solver]\nLinearSolver = \"DENSE\"\nUseDefaultJac = false\nreltol = 1.0e-4\n"
         "PrintStats = false\n" +
         sensitivity + "[output]\ngeometric = { first = 0.4, factor = 10.0, count = 12 }\n";
}

// The CSV rows after the first, split into numbers.
std::vector<std::vector<double>> rows_of(const std::string& csv) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::vector<double> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

TEST(HostSensitivity, CsvColumnsGiveCvodesAnswerFile) {
  ScratchDirectory directory;
  directory.write("run.toml", kinetics("[sensitivity]\nport = \"problem.Sensitivities\"\n"
                                       "parameters = [\"k1\", \"k2\", \"k3\"]\n"));
  const HostRun run = host_test::run_host({"run.toml", "--csv", "out.csv"}, directory.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string csv = directory.read("out.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
            "t,y1,y2,y3,max|y|,dy1/dk1,dy2/dk1,dy3/dk1,dy1/dk2,dy2/dk2,dy3/dk2,dy1/dk3,dy2/dk3,"
            "dy3/dk3\n");
  const auto rows = rows_of(csv);
  ASSERT_EQ(rows.size(), 13u);
  // The initial row: the sensitivities start from zero.
  EXPECT_EQ(rows[0], (std::vector<double>{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The output rows, as CVODES' example prints them.
  std::string printed;
  for (size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 14u);
    char line[200];
    for (int p = 0; p < 3; ++p) {
      const double* s = &rows[r][5 + 3 * p];
      std::snprintf(line, sizeof line, "                  Sensitivity %d  %12.4e %12.4e %12.4e \n",
                    p + 1, s[0], s[1], s[2]);
      printed += line;
    }
  }
  std::ifstream in(std::string(HALVANE_ANSWERS_DIR) + "/cvsRoberts_FSA_dns_-sensi_sim_t.out");
  std::string expected;
  for (std::string line; std::getline(in, line);) {
    if (line.find("Sensitivity ") != std::string::npos) expected += line + "\n";
  }
  EXPECT_EQ(printed, expected);
}

// Chosen by name, in the run file's order; the table on standard output is
// the run's without sensitivities.
TEST(HostSensitivity, ParametersByNameInTheRunFilesOrder) {
  ScratchDirectory directory;
  directory.write("run.toml", kinetics("[sensitivity]\nport = \"problem.Sensitivities\"\n"
                                       "parameters = [\"k3\"]\ncorrector = \"STAGGERED\"\n"));
  const HostRun run = host_test::run_host({"run.toml", "--csv", "out.csv"}, directory.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string csv = directory.read("out.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "t,y1,y2,y3,max|y|,dy1/dk3,dy2/dk3,dy3/dk3\n");
  const auto rows = rows_of(csv);
  ASSERT_EQ(rows.size(), 13u);
  // dy3/dk3 at t = 0.4, as in the answer file.
  char value[40];
  std::snprintf(value, sizeof value, "%.4e", rows[1][7]);
  EXPECT_EQ(std::string(value), "1.6362e-11");
}

struct FaultCase {
  const char* name;
  std::string sensitivity;
  std::string expected_err;
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class HostSensitivityFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(HostSensitivityFaults, EndTheRunWithOneLine) {
  ScratchDirectory directory;
  directory.write("bad.toml", kinetics(GetParam().sensitivity));
  const HostRun run = host_test::run_host({"bad.toml", "--csv", "out.csv"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, GetParam().expected_err);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"bad.toml"});
}

INSTANTIATE_TEST_SUITE_P(
    Entries, HostSensitivityFaults,
    ::testing::Values(
        FaultCase{"NoPort", "[sensitivity]\nparameters = [\"k1\"]\n",
                  "halvane-host: bad.toml:14: sensitivity.port: missing value\n"},
        FaultCase{"PortNotAPortName", "[sensitivity]\nport = \"Sensitivities\"\n",
                  "halvane-host: bad.toml:15: sensitivity.port: expected \"instance.port\"\n"},
        FaultCase{"PortOfAnotherType", "[sensitivity]\nport = \"problem.DenseJacobian\"\n",
                  "halvane-host: bad.toml:15: sensitivity.port: framework: cannot connect uses "
                  "port \"Sensitivities\" of instance \"solver\" (type \"SensitivityPort\") to "
                  "port \"DenseJacobian\" of instance \"problem\" (type \"DensePort\")\n"},
        FaultCase{"PortOfNoInstance", "[sensitivity]\nport = \"nobody.Sensitivities\"\n",
                  "halvane-host: bad.toml:15: sensitivity.port: \"nobody.Sensitivities\" is no "
                  "SensitivityPort\n"},
        FaultCase{"UnknownParameter",
                  "[sensitivity]\nport = \"problem.Sensitivities\"\nparameters = [\"k4\"]\n",
                  "halvane-host: bad.toml:16: sensitivity.parameters: \"k4\" is not one of the "
                  "problem's parameters (k1, k2, k3)\n"},
        FaultCase{"NoParameters",
                  "[sensitivity]\nport = \"problem.Sensitivities\"\nparameters = []\n",
                  "halvane-host: bad.toml:16: sensitivity.parameters: expected at least one "
                  "value\n"},
        FaultCase{"UnknownCorrector",
                  "[sensitivity]\nport = \"problem.Sensitivities\"\ncorrector = \"STAGGERED1\"\n",
                  "halvane-host: bad.toml:16: sensitivity.corrector: expected \"SIMULTANEOUS\" or "
                  "\"STAGGERED\", got \"STAGGERED1\"\n"},
        FaultCase{"ErrorControlNotAFlag",
                  "[sensitivity]\nport = \"problem.Sensitivities\"\nerror_control = 1\n",
                  "halvane-host: bad.toml:16: sensitivity.error_control: expected a boolean, got "
                  "an integer\n"},
        FaultCase{"WithEventActions",
                  "[sensitivity]\nport = \"problem.Sensitivities\"\n"
                  "[events]\nroots = \"problem.RootFunctions\"\n"
                  "[[events.action]]\nroot = 1\nstop = true\n",
                  "halvane-host: bad.toml:14: sensitivity: sensitivities do not carry over to "
                  "the new state of an event: leave out [[events.action]] or [sensitivity]\n"},
        FaultCase{"UnknownKey",
                  "[sensitivity]\nport = \"problem.Sensitivities\"\nparameter = [\"k1\"]\n",
                  "halvane-host: bad.toml:16: sensitivity.parameter: unknown key; did you mean "
                  "parameters?\n"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
