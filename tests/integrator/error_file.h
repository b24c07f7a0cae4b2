// A unique temporary file to hand to the layer as its error file; reads back
// what was written to it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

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
    std::string text;
    FILE* in = std::fopen(path_.c_str(), "r");
    if (!in) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    std::fclose(in);
    return text;
  }

 private:
  std::string path_;
  FILE* file_ = nullptr;
};

}  // namespace integrator_test
