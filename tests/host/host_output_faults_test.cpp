// Faults around the host's outputs and its process: a full disk, files the
// user may not write, outputs that are not files, signals, descriptor
// limits, and problem callbacks that throw. Each ends in one line and exit
// status 1 (or the signal's own end), and leaves every existing file as it
// was and no temporary file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <hdf5.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "host_process.h"
#include "ports/linear_solver_names.h"
#include "support/address_space_limit.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

const char kKinetics[] =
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
    "[output]\n"                                              // 12
    "times = [0.4, 4.0]\n";                                   // 13

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The host under a shell that first runs `prelude` (limits, traps).
HostRun run_host_after(const std::string& prelude, const std::string& arguments,
                       const std::string& directory) {
  return host_test::run_program(
      {"/bin/bash", "-c", prelude + "; exec " + host_test::host_program() + " " + arguments},
      directory);
}

TEST(HostEnsembleOutput, AnHdf5FileIsRefusedAndTheOldOneKept) {
  ScratchDirectory directory;
  directory.write("cells.toml", replaced(kKinetics, "[output]", "[ensemble]\ncells = 4\n[output]"));
  directory.write("out.h5", "an earlier run's file\n");
  const HostRun run = host_test::run_host({"cells.toml", "--h5", "out.h5"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: --h5: an ensemble has no trajectory to write; --csv writes every "
            "cell's final state\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(directory.read("out.h5"), "an earlier run's file\n");
}

// A file-size limit stands in for a full disk: writes past it fail (the
// signal it would send is ignored, as the disk sends none).
const char kAdvdiffManyRows[] =
    "libraries = [\"libhalvane.so\", \"libadvdiff.so\"]\n"
    "[instances]\nsolver = \"Halvane\"\nproblem = \"AdvectionDiffusion\"\n"
    "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
    "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n\"solver.Band\" = \"problem.Band\"\n"
    "[problem]\nmx = 10\nmy = 5\n"
    "[solver]\nLinearSolver = \"BAND\"\nUseDefaultJac = false\n"
    "[output]\nlinear = { first = 0.01, step = 0.01, count = 2000 }\n";

TEST(HostFullDisk, Hdf5IsOneLineExitOneAndKeepsTheOldFile) {
  ScratchDirectory directory;
  directory.write("run.toml", kAdvdiffManyRows);
  directory.write("out.h5", "an earlier run's file\n");
  const HostRun run =
      run_host_after("trap '' XFSZ; ulimit -f 16", "run.toml --h5 out.h5", directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: cannot write out.h5: the HDF5 library could not write the data\n");
  EXPECT_EQ(directory.read("out.h5"), "an earlier run's file\n");
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"out.h5", "run.toml"}));
}

TEST(HostDescriptorLimit, Hdf5SaysThatNoDescriptorIsLeft) {
  // The sanitizers' own checks need descriptors of their own.
  if (!address_space::limits_work()) GTEST_SKIP() << "no descriptor limit under the sanitizer";
  ScratchDirectory directory;
  directory.write("run.toml", kKinetics);
  // Four descriptors: the three streams and the temporary file; the one the
  // HDF5 library would open it by is refused.
  const HostRun run = run_host_after(
      "for fd in $(ls /proc/$$/fd); do [ $fd -gt 2 ] && eval \"exec $fd<&-\"; done; "
      "ulimit -n 4",
      "run.toml --h5 out.h5", directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: cannot write out.h5: Too many open files\n");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"run.toml"});
}

// Standard output is a regular file under run_host: HDF5 would write it from
// its start, over the table.
TEST(HostOutputTarget, Hdf5ToAStandardOutputThatIsAFileIsRefused) {
  ScratchDirectory directory;
  directory.write("run.toml", kKinetics);
  const HostRun run = host_test::run_host({"run.toml", "--h5", "/dev/stdout"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: cannot write /dev/stdout: the HDF5 library would write this open file "
            "from its start, over what is in it; name the file itself\n");
  EXPECT_EQ(run.out, "");
}

// The rename would have put the CSV file over the log the table is appended to.
TEST(HostOutputTarget, TheFileStandardOutputWritesIsRefused) {
  ScratchDirectory directory;
  directory.write("run.toml", kKinetics);
  directory.write("log.txt", "an earlier log\n");
  const HostRun run = host_test::run_program(
      {"/bin/bash", "-c",
       "exec " + host_test::host_program() + " run.toml --csv log.txt >>log.txt"},
      directory.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "halvane-host: --csv log.txt: the same file as standard output\n");
  EXPECT_EQ(directory.read("log.txt"), "an earlier log\n");
}

// Root may write any file, so the test runs the host as nobody when it is root.
TEST(HostOutputTarget, AFileTheUserMayNotWriteIsNotReplaced) {
  ScratchDirectory directory;
  ASSERT_EQ(chmod(directory.path().c_str(), 0777), 0);
  directory.write("run.toml", kKinetics);
  directory.write("out.csv", "kept\n");
  if (geteuid() == 0) {
    ASSERT_EQ(chown(directory.file("out.csv").c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(directory.file("out.csv").c_str(), 0444), 0);
  std::vector<std::string> words = {host_test::host_program(), "run.toml", "--csv", "out.csv"};
  if (geteuid() == 0) {
    words.insert(words.begin(),
                 {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  const HostRun run = host_test::run_program(words, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: cannot write out.csv: Permission denied\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(directory.read("out.csv"), "kept\n");
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"out.csv", "run.toml"}));
}

TEST(HostRunFileTimes, AStartTimeThatIsNoNumberIsSaidSo) {
  ScratchDirectory directory;
  directory.write("run.toml", replaced(kKinetics, "reltol = 1.0e-4", "reltol = 1.0e-4\nt0 = nan"));
  const HostRun run = host_test::run_host({"run.toml"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: run.toml:12: solver.t0: expected a finite number\n");
}

// Rows after a terminal root are NaN without being written: y stores the
// chunks of the rows reached only.
TEST(HostHdf5Rows, UnreachedRowsAreNaNAndTakeNoStorage) {
  ScratchDirectory directory;
  directory.write("run.toml",
                  "libraries = [\"libhalvane.so\", \"libthrowing_problem.so\"]\n"
                  "[instances]\nsolver = \"Halvane\"\nproblem = \"ThrowingDecay\"\n"
                  "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
                  "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n"
                  "\"solver.DenseJacobian\" = \"problem.DenseJacobian\"\n"
                  "[events]\nroots = \"problem.RootFunctions\"\nterminal = true\n"
                  "[solver]\nLinearSolver = \"DENSE\"\nUseDefaultJac = false\n"
                  "[output]\nlinear = { first = 0.1, step = 0.1, count = 100000 }\n");
  const HostRun run = host_test::run_host({"run.toml", "--h5", "out.h5"}, directory.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // y = exp(-t) meets 0.5 at t = ln 2: rows 0 (the start) to 6, then the root's row 7.
  const hid_t file = H5Fopen(directory.file("out.h5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const hid_t y = H5Dopen2(file, "y", H5P_DEFAULT);
  const hid_t space = H5Dget_space(y);
  hsize_t chunks = 0;
  EXPECT_GE(H5Dget_num_chunks(y, space, &chunks), 0);
  H5Sclose(space);
  EXPECT_EQ(chunks, 8u);
  std::vector<double> values(2 * 100001);
  EXPECT_GE(H5Dread(y, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
  EXPECT_NEAR(values[2 * 7], 0.5, 1e-6);
  EXPECT_TRUE(std::isnan(values[2 * 8]));
  EXPECT_TRUE(std::isnan(values.back()));
  H5Dclose(y);
  const hid_t t = H5Dopen2(file, "t", H5P_DEFAULT);
  std::vector<double> times(100001);
  EXPECT_GE(H5Dread(t, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, times.data()), 0);
  EXPECT_DOUBLE_EQ(times[6], 0.6);
  EXPECT_TRUE(std::isnan(times[8]));
  EXPECT_TRUE(std::isnan(times.back()));
  H5Dclose(t);
  H5Fclose(file);
}

// A signal that ends the host during integration removes the temporary
// file: the run writes ten million rows, and the signal comes once some are
// on standard output.
class HostSignal : public ::testing::TestWithParam<int> {};

TEST_P(HostSignal, EndsTheRunAndLeavesNoTemporaryFile) {
  const int signal_number = GetParam();
  ScratchDirectory directory, streams;
  directory.write("long.toml", replaced(kKinetics, "times = [0.4, 4.0]",
                                        "linear = { first = 1.0, step = 1.0, count = 10000000 }"));
  const std::string out = streams.file("stdout");
  const std::string host = host_test::host_program();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's default leaves no core file
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || chdir(directory.path().c_str()) != 0) _exit(126);
    dup2(fd, STDOUT_FILENO);
    execl(host.c_str(), host.c_str(), "long.toml", "--csv", "out.csv", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  struct stat written = {};
  for (int i = 0; i < 2000 && (stat(out.c_str(), &written) != 0 || written.st_size < 4096); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(written.st_size, 4096) << "the run wrote no rows";
  EXPECT_EQ(directory.names().size(), 2u);  // the run file and the temporary CSV
  kill(child, signal_number);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), signal_number);
  EXPECT_EQ(directory.names(), std::vector<std::string>{"long.toml"});
}

std::string signal_name(const ::testing::TestParamInfo<int>& info) {
  return sigabbrev_np(info.param);
}

INSTANTIATE_TEST_SUITE_P(Ending, HostSignal,
                         ::testing::Values(SIGTERM, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ,
                                           SIGXCPU, SIGVTALRM, SIGPROF),
                         signal_name);

// A problem callback that throws: the solver passes the exception on, the
// host says where it came out and what it said.
struct ThrowCase {
  std::string name;
  int thrower;  // the problem's "throw" entry
  const char* linear_solver;
  std::string expected_err;
};

void PrintTo(const ThrowCase& c, std::ostream* out) { *out << c.name; }

std::string throwing_run_file(const ThrowCase& c) {
  const std::string solver = c.linear_solver;
  const bool krylov = solver != "DENSE" && solver != "KLU";
  std::string text =
      "libraries = [\"libhalvane.so\", \"libthrowing_problem.so\"]\n"
      "[instances]\nsolver = \"Halvane\"\nproblem = \"ThrowingDecay\"\n"
      "[connections]\n\"host.ODESolver\" = \"solver.ODESolver\"\n"
      "\"host.ProblemSetup\" = \"problem.ProblemSetup\"\n";
  if (solver == "DENSE") text += "\"solver.DenseJacobian\" = \"problem.DenseJacobian\"\n";
  if (solver == "KLU") text += "\"solver.Sparse\" = \"problem.Sparse\"\n";
  if (krylov) {
    text += "\"solver.Spgmr\" = \"problem.Spgmr\"\n\"solver.JacTimes\" = \"problem.JacTimes\"\n";
  }
  if (c.thrower == 2) text += "[events]\nroots = \"problem.RootFunctions\"\n";
  text += "[problem]\nthrow = " + std::to_string(c.thrower) + "\n";
  text += "[solver]\nLinearSolver = \"" + solver + "\"\nUseDefaultJac = false\n";
  text += "[output]\ntimes = [1.0, 2.0]\n";
  return text;
}

const char kSetupThrew[] = "halvane-host: setup: a callback of the problem threw: ";
const char kSolveThrew[] = "halvane-host: solve to t = 1: a callback of the problem threw: ";

std::vector<ThrowCase> throw_cases() {
  std::vector<ThrowCase> cases = {
      // The component evaluates f once in setup.
      {"F", 1, "DENSE", std::string(kSetupThrew) + "f failed on purpose\n"},
      {"FNotAStdException", 6, "DENSE",
       std::string(kSetupThrew) + "something that is not a std::exception\n"},
      {"G", 2, "DENSE", std::string(kSolveThrew) + "g failed on purpose\n"},
      {"SparseJac", 4, "KLU", std::string(kSolveThrew) + "Sparse_Jac failed on purpose\n"},
      {"SparsePatternAtSetup", 5, "KLU",
       std::string(kSetupThrew) + "Sparse_pattern failed on purpose\n"},
  };
  for (const char* krylov : linear_solvers::Rows::words_where(
           [](auto row) { return linear_solvers::is_krylov<decltype(row)>; })) {
    cases.push_back({std::string("JtimesWith") + krylov, 3, krylov,
                     std::string(kSolveThrew) + "Jtimes failed on purpose\n"});
  }
  return cases;
}

class HostCallbackThrows : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(HostCallbackThrows, IsOneLineAndExitOne) {
  const ThrowCase& c = GetParam();
  ScratchDirectory directory;
  directory.write("run.toml", throwing_run_file(c));
  const HostRun run = host_test::run_host({"run.toml", "--csv", "out.csv"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, c.expected_err);
  EXPECT_EQ(directory.names(), std::vector<std::string>{"run.toml"});
}

INSTANTIATE_TEST_SUITE_P(Callbacks, HostCallbackThrows, ::testing::ValuesIn(throw_cases()),
                         [](const ::testing::TestParamInfo<ThrowCase>& info) {
                           return info.param.name;
                         });

TEST(HostCallbackThrowsInAnEnsemble, NamesTheCell) {
  ScratchDirectory directory;
  ThrowCase f = {"F", 1, "DENSE", ""};
  directory.write("cells.toml",
                  replaced(throwing_run_file(f), "[output]", "[ensemble]\ncells = 3\n[output]"));
  const HostRun run = host_test::run_host({"cells.toml", "--csv", "out.csv"}, directory.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "halvane-host: cell 0: setup: a callback of the problem threw: f failed on purpose\n");
  EXPECT_EQ(directory.names(), std::vector<std::string>{"cells.toml"});
}

}  // namespace
