// The plot: what its gnuplot script draws for the data it is given, and the
// host's runs that draw one, on a disk that fills and under a signal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/outputs/Plot.h"
#include "host_process.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

// A full disk, as a file size limit (SIGXFSZ ignored, so that the write fails
// with EFBIG) or /dev/full: the picture gnuplot sends cannot all be written.
// One line, exit 1, and a file it would have replaced stays as it was.
TEST(HostPlotFault, APictureThatCannotBeWrittenIsReportedAndReplacesNothing) {
  struct Case {
    const char* name;
    const char* target;
    const char* limit;
    const char* expected_err;
  };
  const std::vector<Case> cases = {
      {"FileSizeLimit", "keep.svg", "ulimit -f 16; ",
       "halvane-host: cannot write keep.svg: File too large\n"},
      {"FileSizeLimitPng", "keep.png", "ulimit -f 16; ",
       "halvane-host: cannot write keep.png: File too large\n"},
      // A link to a device is written in place.
      {"LinkToDevFull", "full.svg", "", "halvane-host: cannot write full.svg: No space left on device\n"},
  };
  for (const Case& c : cases) {
    ScratchDirectory directory;
    ASSERT_FALSE(directory.path().empty());
    const bool replaced = c.limit[0] != '\0';
    if (replaced) {
      directory.write(c.target, "a good picture\n");
    } else {
      ASSERT_EQ(symlink("/dev/full", directory.file(c.target).c_str()), 0);
    }
    const std::string command = std::string(c.limit) + "trap '' XFSZ; exec \"$0\" \"$@\"";
    const HostRun run = host_test::run_program(
        {"/bin/sh", "-c", command, host_test::host_program(), KINETICS_RUN_FILE, "--plot",
         c.target},
        directory.path());
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, c.expected_err) << c.name;
    if (replaced) {
      EXPECT_EQ(directory.names(), std::vector<std::string>{c.target}) << c.name;
      EXPECT_EQ(directory.read(c.target), "a good picture\n") << c.name;
    }
  }
}

// gnuplot that ends well without a picture leaves the old one.
TEST(HostPlotFault, GnuplotThatSendsNoPictureFails) {
  ScratchDirectory bin;
  bin.write("gnuplot", "#!/bin/sh\nexec /bin/cat >/dev/null\n");
  ASSERT_EQ(chmod(bin.file("gnuplot").c_str(), 0755), 0);
  ScratchDirectory directory;
  directory.write("keep.svg", "a good picture\n");
  const HostRun run = host_test::run_host({KINETICS_RUN_FILE, "--plot", "keep.svg"},
                                          directory.path(), {"PATH=" + bin.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "halvane-host: gnuplot failed: it sent no picture\n");
  EXPECT_EQ(directory.read("keep.svg"), "a good picture\n");
}

// The host killed while gnuplot draws leaves nothing behind: neither in the
// temporary directory nor beside the picture.
TEST(HostPlotFault, SigtermDuringGnuplotLeavesNoFile) {
  ScratchDirectory bin, temporary, directory;
  bin.write("gnuplot", "#!/bin/sh\nkill -TERM $PPID\nexec /bin/cat >/dev/null\n");
  ASSERT_EQ(chmod(bin.file("gnuplot").c_str(), 0755), 0);
  const HostRun run =
      host_test::run_host({KINETICS_RUN_FILE, "--plot", "out.svg"}, directory.path(),
                          {"PATH=" + bin.path(), "TMPDIR=" + temporary.path()});
  EXPECT_EQ(run.status, 128 + 15);
  EXPECT_EQ(temporary.names(), std::vector<std::string>{});
  EXPECT_EQ(directory.names(), std::vector<std::string>{});
}

}  // namespace
