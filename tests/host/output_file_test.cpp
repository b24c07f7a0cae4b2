// What an output file does to whatever is at its target: a regular file is
// replaced whole, keeping its mode, a link's target is replaced and the link
// stays, and what cannot be replaced (a FIFO, a device, a directory) is
// written in place or refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/outputs/OutputFile.h"
#include "host_process.h"

namespace {

using host::OutputFile;
using host_test::ScratchDirectory;

// Opens `target`, writes `text` and commits; the error, or "" on success.
std::string write_through(const std::string& target, const std::string& text) {
  OutputFile out;
  std::string error;
  if (!out.open(target, error)) return error;
  std::fputs(text.c_str(), out.file());
  if (!out.commit(error)) return error;
  return "";
}

mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(OutputFileTarget, ARegularFileIsReplacedWholeAndKeepsItsMode) {
  ScratchDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  directory.write("out.csv", "an older and longer content\n");
  ASSERT_EQ(chmod(directory.file("out.csv").c_str(), 0640), 0);
  EXPECT_EQ(write_through(directory.file("out.csv"), "t,y1\n"), "");
  EXPECT_EQ(directory.read("out.csv"), "t,y1\n");
  EXPECT_EQ(mode_of(directory.file("out.csv")) & 07777, 0640u);
  EXPECT_EQ(directory.names(), std::vector<std::string>{"out.csv"});
}

TEST(OutputFileTarget, ALinkStaysAndTheFileItNamesIsReplacedOrCreated) {
  ScratchDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  ASSERT_EQ(mkdir(directory.file("data").c_str(), 0700), 0);
  directory.write("data/real.csv", "old\n");
  // Relative links, one to an existing file, one chained, one dangling.
  ASSERT_EQ(symlink("data/real.csv", directory.file("out.csv").c_str()), 0);
  ASSERT_EQ(symlink("out.csv", directory.file("chained.csv").c_str()), 0);
  ASSERT_EQ(symlink("data/new.csv", directory.file("dangling.csv").c_str()), 0);

  EXPECT_EQ(write_through(directory.file("out.csv"), "first\n"), "");
  EXPECT_EQ(directory.read("data/real.csv"), "first\n");
  EXPECT_EQ(write_through(directory.file("chained.csv"), "second\n"), "");
  EXPECT_EQ(directory.read("data/real.csv"), "second\n");
  EXPECT_EQ(write_through(directory.file("dangling.csv"), "third\n"), "");
  EXPECT_EQ(directory.read("data/new.csv"), "third\n");

  for (const char* link : {"out.csv", "chained.csv", "dangling.csv"}) {
    struct stat st;
    ASSERT_EQ(lstat(directory.file(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  EXPECT_EQ(directory.names(),
            (std::vector<std::string>{"chained.csv", "dangling.csv", "data", "out.csv"}));
}

TEST(OutputFileTarget, ALinkLoopIsRefusedWithOneLine) {
  ScratchDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  ASSERT_EQ(symlink("b", directory.file("a").c_str()), 0);
  ASSERT_EQ(symlink("a", directory.file("b").c_str()), 0);
  EXPECT_EQ(write_through(directory.file("a"), "x\n"),
            "cannot write " + directory.file("a") + ": Too many levels of symbolic links");
}

TEST(OutputFileTarget, AFifoIsWrittenInPlaceAndStaysAFifo) {
  ScratchDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  const std::string fifo = directory.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    FILE* in = std::fopen(fifo.c_str(), "r");
    if (in == nullptr) return;
    char buffer[256];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) received.append(buffer, got);
    std::fclose(in);
  });
  const std::string error = write_through(fifo, "t,y1\n1,2\n");
  reader.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(received, "t,y1\n1,2\n");
  EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
  EXPECT_EQ(directory.names(), std::vector<std::string>{"pipe"});
}

TEST(OutputFileTarget, ADeviceIsWrittenInPlaceAndADiscardLeavesItAlone) {
  EXPECT_EQ(write_through("/dev/null", "t,y1\n"), "");
  {
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open("/dev/null", error)) << error;
    EXPECT_EQ(out.temporary_path(), "/dev/null");
    out.discard();
  }
  EXPECT_TRUE(S_ISCHR(mode_of("/dev/null")));
}

TEST(OutputFileTarget, ADirectoryIsRefusedWhenOpened) {
  ScratchDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  OutputFile out;
  std::string error;
  EXPECT_FALSE(out.open(directory.path(), error));
  EXPECT_EQ(error, "cannot write " + directory.path() + ": Is a directory");
  EXPECT_EQ(directory.names(), std::vector<std::string>{});
}

// An abort (a component's contract check, say) removes the temporary file too.
TEST(OutputFileTarget, AnAbortLeavesNoTemporaryFile) {
  ScratchDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    OutputFile out;
    std::string error;
    if (!out.open(directory.file("out.csv"), error)) _exit(1);
    std::fputs("partial\n", out.file());
    std::abort();
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_EQ(directory.names(), std::vector<std::string>{});
}

}  // namespace
