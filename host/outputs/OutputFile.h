// A file that appears under its name complete or not at all: it is written to
// a temporary file beside the target and renamed over it on commit, with the
// mode (and, where permitted, the owner) of the file it replaces, synced
// before the rename. A symbolic link is followed: the file it names is
// replaced, the link stays. A file its user may not write is refused. Until
// commit, destruction, a failure or a signal that ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGPIPE, SIGABRT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
// SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF; those ignored from the start stay
// ignored) removes the temporary file.
//
// A target that is not a regular file — a device, a FIFO, a terminal, or an
// open descriptor named as /dev/stdout, /dev/fd/N or /proc/self/fd/N — cannot
// be replaced and must not be: it is written in place, and what was written
// before a failure stays written.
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

  // Creates the temporary file, or opens the target when it is written in
  // place. False, with a message naming the target, on failure.
  bool open(const std::string& target, std::string& error);
  bool is_open() const { return stream != nullptr; }
  // The target as given, for messages.
  const std::string& given_name() const { return name; }
  FILE* file() { return stream; }
  // Where the content goes, for writers that take a name (gnuplot): the
  // temporary file, or the target itself when it is written in place.
  const std::string& temporary_path() const { return in_place ? target : temporary; }
  // Whether the target is written in place (not a regular file replaced).
  bool written_in_place() const { return in_place; }
  // Closes the stream (if still open) and renames the file to its target.
  bool commit(std::string& error);
  void discard();

 private:
  bool open_in_place(int descriptor, std::string& error);

  std::string name;       // as given, for messages
  std::string target;     // for a replaced file, the end of its links
  std::string temporary;  // empty when written in place
  bool in_place = false;
  FILE* stream = nullptr;
  int slot = -1;  // in the interrupt handler's list
};

}  // namespace host
