/*
 * Creates one temporary directory per process on first request, empties it between runs and
 * removes it at exit. The path string doubles as the state: while it is empty, nothing has been
 * created and clearing does nothing.
 */
#include "scratch_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace halvane_fuzz {
namespace {

std::string& path() {
  static std::string directory;
  return directory;
}

void remove_files() {
  DIR* dir = opendir(path().c_str());
  if (!dir) return;
  std::vector<std::string> files;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && name != scratch_subdirectory_name) files.push_back(name);
  }
  closedir(dir);
  // Unlinking waits until the listing is closed, so the directory does not change while readdir
  // walks it.
  for (const std::string& name : files) unlink((path() + "/" + name).c_str());
}

void remove_all() {
  remove_files();
  rmdir((path() + "/" + scratch_subdirectory_name).c_str());
  rmdir(path().c_str());
}

}  // namespace

const std::string& scratch_directory() {
  if (path().empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/halvane-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path() = buffer.data();
    mkdir((path() + "/" + scratch_subdirectory_name).c_str(), 0700);
    // path()'s static string was constructed before this registration, so it is destroyed only
    // after remove_all has run.
    std::atexit(remove_all);
  }
  return path();
}

void clear_scratch_directory() {
  if (!path().empty()) remove_files();
}

}  // namespace halvane_fuzz
