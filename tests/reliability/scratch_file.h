// A unique temporary directory per test, removed with everything in it, and
// reading back what a file holds.
#pragma once

#include <string>

namespace reliability {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }

 private:
  std::string path;
};

// The bytes of the file, or "" when it cannot be read.
std::string contents_of(const std::string& path);

}  // namespace reliability
