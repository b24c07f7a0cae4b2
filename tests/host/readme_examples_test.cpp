// Every run file the README's table of examples lists runs through the
// README's command, scripts/run-example.sh, with this build's host: a listed
// run file whose components the script does not build, or whose arguments the
// host refuses, fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_process.h"

namespace {

using host_test::HostRun;
using host_test::ScratchDirectory;

// The run files in the README's table rows: "| `examples/....toml` | ...".
std::vector<std::string> listed_run_files() {
  std::ifstream readme(README_FILE);
  std::vector<std::string> files;
  const std::string row_start = "| `examples/";
  std::string line;
  while (std::getline(readme, line)) {
    if (line.compare(0, row_start.size(), row_start) != 0) continue;
    const size_t end = line.find('`', 3);
    if (end == std::string::npos) continue;
    files.push_back(line.substr(3, end - 3));
  }
  return files;
}

std::string base_name(const std::string& run_file) {
  const size_t slash = run_file.rfind('/');
  const std::string file = run_file.substr(slash + 1);
  return file.substr(0, file.size() - std::string(".toml").size());
}

TEST(ReadmeExamples, EveryListedRunFileRunsThroughTheScript) {
  const std::vector<std::string> files = listed_run_files();
  ASSERT_GE(files.size(), 11u) << "the README's table of examples was not found";
  for (const std::string& run_file : files) {
    SCOPED_TRACE(run_file);
    ScratchDirectory dir;
    const HostRun run = host_test::run_program(
        {"/bin/bash", SOURCE_DIR "/scripts/run-example.sh", SOURCE_DIR "/" + run_file, "out"},
        dir.path(), {"HALVANE_EXAMPLE_HOST=" + host_test::host_program()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string name = base_name(run_file);
    const std::string csv = dir.path() + "/out/" + name + ".csv";
    const std::string wrote = "Wrote " + csv + " and " + dir.path() + "/out/" + name + ".svg.\n";
    ASSERT_GE(run.out.size(), wrote.size());
    EXPECT_EQ(run.out.substr(run.out.size() - wrote.size()), wrote);
    const std::vector<std::string> written = dir.names();
    EXPECT_EQ(written, std::vector<std::string>{"out"});
    std::ifstream table(csv);
    EXPECT_TRUE(table.good());
    EXPECT_TRUE(std::ifstream(dir.path() + "/out/" + name + ".svg").good());
  }
}

}  // namespace
