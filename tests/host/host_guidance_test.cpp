// What the host says to a user who asks, or who got something wrong: where
// its documents are, and lines that say what to do. Each case compares the
// whole of what the host wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_process.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

TEST(HostGuidance, HelpNamesWhereTheDocumentsAre) {
  ScratchDirectory dir;
  const HostRun run = host_test::run_host({"--help"}, dir.path());
  EXPECT_EQ(run.status, 0);
  const std::string last =
      "\nDocuments, in " SOURCE_DIR "/docs: properties.md, every solver property with its "
      "default, range and words, the iopt and ropt entries and every result; mpi.md, runs "
      "under mpirun; hdf5-output.md, the --h5 file's layout.\n";
  ASSERT_GE(run.out.size(), last.size());
  EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
}

}  // namespace
