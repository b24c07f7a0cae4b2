// A unique temporary file to hand to the layer as its error file; reads back
// what was written to it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "support/scratch_directory.h"

namespace integrator_test {

class ErrorFile {
 public:
  ErrorFile() {
    char name[] = "/tmp/halvane-integrator-XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    file_ = fd >= 0 ? fdopen(fd, "w+") : nullptr;
  }
  ~ErrorFile() {
    if (file_) std::fclose(file_);
    unlink(path_.c_str());
  }
  ErrorFile(const ErrorFile&) = delete;
  ErrorFile& operator=(const ErrorFile&) = delete;

  FILE* get() const { return file_; }
  std::string contents() const {
    std::fflush(file_);
    return file_contents(path_);
  }

 private:
  std::string path_;
  FILE* file_ = nullptr;
};

}  // namespace integrator_test
