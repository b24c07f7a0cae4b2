// A file that appears under its name complete or not at all: it is written to
// a temporary file beside the target and renamed over it on commit. Until
// then, destruction, a failure or a fatal signal (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE) removes the temporary file.
#pragma once

#include <cstdio>
#include <string>

namespace host {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // discards what was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file. False, with a message naming the target, on failure.
  bool open(const std::string& target, std::string& error);
  bool is_open() const { return stream != nullptr; }
  FILE* file() { return stream; }
  // The temporary file's path, for writers that take a name (gnuplot).
  const std::string& temporary_path() const { return temporary; }
  // Closes the stream (if still open) and renames the file to its target.
  bool commit(std::string& error);
  void discard();

 private:
  std::string target;
  std::string temporary;
  FILE* stream = nullptr;
  int slot = -1;  // in the interrupt handler's list
};

}  // namespace host
