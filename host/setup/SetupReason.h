// The reason a refused setup or a failed solve gives. The integrator writes
// it as one line on its error file, or on standard output when there is none;
// the host catches standard output while the call runs, passes it on
// unchanged, and keeps the last line to name the fault in its own message.
// Standard error is left alone: a problem that ends the process there must
// still be heard. One object serves any number of calls, each between begin
// and end, with one scratch file.
#pragma once

#include <cstdio>
#include <string>

namespace host {

class SetupReason {
 public:
  // Starts catching standard output, and notes where the error file (empty:
  // none) ends.
  void begin(const std::string& error_file);
  // Restores standard output and writes what was caught on it. The last
  // non-blank line the solver wrote on its error file, else on standard
  // output; empty when it wrote none. On standard output the lines from one
  // that starts with `report` on (the solver's own report after its reason)
  // are passed on but not taken. Not `wanted` (a call that succeeded): empty,
  // without reading the error file.
  std::string end(const char* report = nullptr, bool wanted = true);
  ~SetupReason();

 private:
  // Kept from call to call, so that a call costs two descriptor swaps and a
  // look at the copy's size (the host may solve to millions of output times).
  struct Caught {
    int saved = -1;  // the stream's own descriptor, duplicated once
    bool caught = false;
    FILE* copy = nullptr;
    long from = 0;  // how far the copy has been read back
  };
  static void catch_stream(FILE* stream, Caught& caught);
  // What was caught since catch_stream, passed on to the stream.
  static std::string release(FILE* stream, Caught& caught);
  Caught out;
  std::string error_file;
  long error_file_end = -1;
};

}  // namespace host
