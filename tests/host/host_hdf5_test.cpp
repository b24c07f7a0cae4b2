// The HDF5 file of a run, read back with the HDF5 library: its datasets hold
// what the CSV file holds, in the documented layout, chunked and compressed,
// with the statistics and the run file as attributes.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host_process.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

const char kRunFile[] =
    "libraries = [\"libhalvane.so\", \"libadvdiff.so\"]\n"
    "[instances]\nsolver = \"Halvane\"\nproblem = \"AdvectionDiffusion\"\n"
    "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
    "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n\"solver.Band\" = \"problem.Band\"\n"
    "[problem]\nmx = 4\nmy = 3\n"
    "[solver]\nLinearSolver = \"BAND\"\nUseDefaultJac = false\nitol = \"SS\"\nreltol = 0.0\n"
    "[output]\nderivative = 1\nlinear = { first = 0.25, step = 0.25, count = 4 }\n";

// Rows of numbers; an empty cell reads as NaN.
std::vector<std::vector<double>> csv_rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::vector<double> row;
    size_t start = 0;
    while (start <= line.size()) {
      size_t end = line.find(',', start);
      if (end == std::string::npos) end = line.size();
      const std::string cell = line.substr(start, end - start);
      row.push_back(cell.empty() ? std::nan("") : std::strtod(cell.c_str(), nullptr));
      start = end + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

struct Dataset {
  std::vector<hsize_t> dims;
  std::vector<double> values;
  bool chunked = false;
  int filters = 0;
};

Dataset read_dataset(hid_t file, const char* name) {
  Dataset d;
  const hid_t set = H5Dopen2(file, name, H5P_DEFAULT);
  if (set < 0) return d;
  const hid_t space = H5Dget_space(set);
  const int rank = H5Sget_simple_extent_ndims(space);
  d.dims.resize(rank);
  H5Sget_simple_extent_dims(space, d.dims.data(), nullptr);
  hsize_t count = 1;
  for (hsize_t extent : d.dims) count *= extent;
  d.values.resize(count);
  H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, d.values.data());
  const hid_t properties = H5Dget_create_plist(set);
  d.chunked = H5Pget_layout(properties) == H5D_CHUNKED;
  d.filters = H5Pget_nfilters(properties);
  H5Pclose(properties);
  H5Sclose(space);
  H5Dclose(set);
  return d;
}

std::string text_attribute(hid_t file, const char* name) {
  const hid_t attr = H5Aopen(file, name, H5P_DEFAULT);
  if (attr < 0) return "(missing)";
  const hid_t type = H5Aget_type(attr);
  std::string text(H5Tget_size(type), '\0');
  const hid_t memory = H5Tcopy(type);
  H5Aread(attr, memory, text.data());
  H5Tclose(memory);
  H5Tclose(type);
  H5Aclose(attr);
  return text;
}

long long integer_attribute(hid_t object, const char* name) {
  long long value = -1;
  const hid_t attr = H5Aopen(object, name, H5P_DEFAULT);
  if (attr < 0) return -1;
  H5Aread(attr, H5T_NATIVE_LLONG, &value);
  H5Aclose(attr);
  return value;
}

// The number after "name = " in the solver's final statistics.
long counter(const std::string& out, const std::string& name) {
  const size_t at = out.find(name + " = ");
  if (at == std::string::npos) return -1;
  return std::strtol(out.c_str() + at + name.size() + 3, nullptr, 10);
}

TEST(HostHdf5, HoldsWhatTheCsvHoldsWithTheStatisticsAndTheRunFile) {
  ScratchDirectory directory;
  directory.write("run.toml", kRunFile);
  const HostRun run =
      host_test::run_host({"run.toml", "--csv", "out.csv", "--h5", "out.h5"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"out.csv", "out.h5", "run.toml"}));
  const std::vector<std::vector<double>> rows = csv_rows(directory.read("out.csv"));
  const size_t n = 12, outputs = 5;  // the initial state and four output times
  ASSERT_EQ(rows.size(), outputs);

  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  const hid_t file = H5Fopen(directory.file("out.h5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const Dataset t = read_dataset(file, "t");
  const Dataset y = read_dataset(file, "y");
  const Dataset norms = read_dataset(file, "max_norm");
  const Dataset dky = read_dataset(file, "dky");
  EXPECT_EQ(t.dims, std::vector<hsize_t>{outputs});
  EXPECT_EQ(y.dims, (std::vector<hsize_t>{outputs, n}));
  EXPECT_EQ(dky.dims, (std::vector<hsize_t>{outputs, n}));
  EXPECT_TRUE(y.chunked);
  EXPECT_GE(y.filters, 1) << "compressed";
  for (size_t k = 0; k < outputs && y.values.size() == outputs * n; ++k) {
    EXPECT_EQ(t.values[k], rows[k][0]);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(y.values[k * n + i], rows[k][1 + i]) << "y" << i + 1 << " at output " << k;
      const double slope = rows[k][2 + n + i];
      if (k == 0) {
        EXPECT_TRUE(std::isnan(dky.values[i])) << "no derivative at the start";
      } else {
        EXPECT_EQ(dky.values[k * n + i], slope) << "dy" << i + 1 << "/dt at output " << k;
      }
    }
    EXPECT_EQ(norms.values[k], rows[k][1 + n]);
  }

  const hid_t derivative = H5Dopen2(file, "dky", H5P_DEFAULT);
  EXPECT_EQ(integer_attribute(derivative, "order"), 1);
  H5Dclose(derivative);
  EXPECT_EQ(text_attribute(file, "run_file"), kRunFile);
  EXPECT_EQ(text_attribute(file, "run_file_name"), "run.toml");
  EXPECT_EQ(integer_attribute(file, "NST"), counter(run.out, "nst"));
  EXPECT_EQ(integer_attribute(file, "NFE"), counter(run.out, "nfe "));  // "nfe  = "
  EXPECT_EQ(integer_attribute(file, "BAND_NJE"), counter(run.out, "nje"));
  H5Fclose(file);
}

// The bouncing ball with its bounces as events (examples/ball).
const char kBallRunFile[] =
    "libraries = [\"libhalvane.so\", \"libball.so\"]\n"
    "[instances]\nsolver = \"Halvane\"\nproblem = \"BouncingBall\"\n"
    "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
    "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
    "\"solver.DenseJacobian\" = \"problem.DenseJacobian\"\n"
    "[events]\nroots = \"problem.RootFunctions\"\ndirections = [\"falling\"]\n"
    "[[events.action]]\nroot = 1\ncomponent = 1\nset = 0.0\n"
    "[[events.action]]\nroot = 1\ncomponent = 2\nscale = -0.8\n"
    "[solver]\nLinearSolver = \"DENSE\"\nUseDefaultJac = false\nreltol = 1.0e-8\n"
    "PrintStats = false\n"
    "[output]\nlinear = { first = 1.0, step = 1.0, count = 6 }\n";

TEST(HostHdf5, EventsHaveDatasetsOfTheirOwnHoldingTheCsvFilesEventRows) {
  ScratchDirectory directory;
  directory.write("run.toml", kBallRunFile);
  const HostRun run =
      host_test::run_host({"run.toml", "--csv", "out.csv", "--h5", "out.h5"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // The CSV file's rows in time order, outputs and events; its last column
  // names the root function of an event, and is empty (NaN here) for an output.
  const std::vector<std::vector<double>> rows = csv_rows(directory.read("out.csv"));
  std::vector<std::vector<double>> outputs, events;
  for (const std::vector<double>& row : rows)
    (std::isnan(row[4]) ? outputs : events).push_back(row);
  const size_t n = 2;
  ASSERT_EQ(outputs.size(), 7u);  // the initial state and six output times
  ASSERT_EQ(events.size(), 3u);   // bounces at 1.43, 3.71 and 5.54

  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  const hid_t file = H5Fopen(directory.file("out.h5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  // The outputs' datasets are as without events.
  const Dataset t = read_dataset(file, "t");
  EXPECT_EQ(t.dims, std::vector<hsize_t>{outputs.size()});
  for (size_t k = 0; k < outputs.size() && t.values.size() == outputs.size(); ++k) {
    EXPECT_EQ(t.values[k], outputs[k][0]);
  }
  const Dataset event_t = read_dataset(file, "event_t");
  const Dataset event_y = read_dataset(file, "event_y");
  const Dataset event_norms = read_dataset(file, "event_max_norm");
  const Dataset event_roots = read_dataset(file, "event_root");
  ASSERT_EQ(event_t.dims, std::vector<hsize_t>{events.size()});
  ASSERT_EQ(event_y.dims, (std::vector<hsize_t>{events.size(), n}));
  ASSERT_EQ(event_norms.dims, std::vector<hsize_t>{events.size()});
  ASSERT_EQ(event_roots.dims, std::vector<hsize_t>{events.size()});
  for (size_t k = 0; k < events.size(); ++k) {
    EXPECT_EQ(event_t.values[k], events[k][0]);
    EXPECT_EQ(event_y.values[k * n], 0.0) << "on the floor";
    EXPECT_EQ(event_y.values[k * n + 1], events[k][2]);
    EXPECT_EQ(event_norms.values[k], events[k][3]);
    EXPECT_EQ(event_roots.values[k], 1.0);
  }
  H5Fclose(file);
}

TEST(HostHdf5, ARunWithoutActionsHasNoEventDatasets) {
  ScratchDirectory directory;
  directory.write("run.toml", kRunFile);
  ASSERT_EQ(host_test::run_host({"run.toml", "--h5", "out.h5"}, directory.path()).status, 0);
  const hid_t file = H5Fopen(directory.file("out.h5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  for (const char* name : {"event_t", "event_y", "event_max_norm", "event_root"}) {
    EXPECT_EQ(H5Lexists(file, name, H5P_DEFAULT), 0) << name;
  }
  H5Fclose(file);
}

// With [sensitivity]: one dataset per parameter, dy_dk1 .. dy_dk3, holding
// the CSV file's dy/dk columns, and the sensitivity counters beside the
// others, as the solver's final statistics give them.
TEST(HostHdf5, HoldsTheSensitivitiesAndTheirCounters) {
  ScratchDirectory directory;
  const HostRun run = host_test::run_host(
      {KINETICS_SENSITIVITIES_RUN_FILE, "--csv", "out.csv", "--h5", "out.h5"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<double>> rows = csv_rows(directory.read("out.csv"));
  const size_t n = 3, outputs = 13;
  ASSERT_EQ(rows.size(), outputs);
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  const hid_t file = H5Fopen(directory.file("out.h5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const char* names[3] = {"dy_dk1", "dy_dk2", "dy_dk3"};
  for (size_t p = 0; p < 3; ++p) {
    const Dataset s = read_dataset(file, names[p]);
    ASSERT_EQ(s.dims, (std::vector<hsize_t>{outputs, n})) << names[p];
    for (size_t k = 0; k < outputs; ++k) {
      for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(s.values[k * n + i], rows[k][2 + n + p * n + i]) << names[p] << " at " << k;
      }
    }
  }
  for (const char* name : {"nfSe", "nfeS", "netfS", "nsetupsS"}) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(integer_attribute(file, upper.c_str()), counter(run.out, name)) << name;
  }
  EXPECT_EQ(integer_attribute(file, "NNIS"), counter(run.out, "nniS"));
  EXPECT_EQ(integer_attribute(file, "NCFNS"), counter(run.out, "ncfnS"));
  H5Fclose(file);
}

TEST(HostHdf5, AFailedRunLeavesNoFile) {
  ScratchDirectory directory;
  std::string text = kRunFile;
  text.replace(text.find("reltol = 0.0"), 12, "reltol = 0.0\niopt.MXSTEP = 3");
  directory.write("run.toml", text);
  const HostRun run = host_test::run_host({"run.toml", "--h5", "out.h5"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(directory.names(), std::vector<std::string>{"run.toml"});
}

// A stop time ends the run before the last output times: the file keeps its
// planned rows, and those the run never reached hold NaN.
TEST(HostHdf5, RowsAfterAStopTimeHoldNaN) {
  ScratchDirectory directory;
  std::string text = kRunFile;
  text.replace(text.find("[output]"), 0, "itask = \"NORMAL_TSTOP\"\ntstop = 0.4\n");
  directory.write("run.toml", text);
  const HostRun run = host_test::run_host({"run.toml", "--h5", "out.h5"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const hid_t file = H5Fopen(directory.file("out.h5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const Dataset t = read_dataset(file, "t");
  const Dataset y = read_dataset(file, "y");
  H5Fclose(file);
  // The initial time, 0.25, the stop time 0.4, then two outputs not reached.
  ASSERT_EQ(t.values.size(), 5u);
  EXPECT_EQ(t.values[0], 0.0);
  EXPECT_EQ(t.values[1], 0.25);
  EXPECT_EQ(t.values[2], 0.4);
  EXPECT_TRUE(std::isnan(t.values[3]));
  EXPECT_TRUE(std::isnan(t.values[4]));
  ASSERT_EQ(y.dims.size(), 2u);
  const size_t width = y.dims[1];
  for (size_t i = 0; i < width; ++i) {
    EXPECT_FALSE(std::isnan(y.values[2 * width + i]));
    EXPECT_TRUE(std::isnan(y.values[4 * width + i]));
  }
}

}  // namespace
