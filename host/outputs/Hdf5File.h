// The trajectory as an HDF5 file, for runs too large for a CSV file: one
// dataset of output times and one of the solution, outputs x N, chunked by
// output and compressed; the maximum norm and, when asked for, the
// derivative beside them; the solver's statistics and the run file as
// attributes. The layout is in docs/hdf5-output.md. Like every output it is
// written to a temporary file and renamed into place on commit.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/outputs/OutputFile.h"

namespace host {

class Hdf5File {
 public:
  Hdf5File() = default;
  ~Hdf5File();  // discards what was not committed
  Hdf5File(const Hdf5File&) = delete;
  Hdf5File& operator=(const Hdf5File&) = delete;

  // Creates the temporary file. False, with a message naming the target.
  bool open(const std::string& target, std::string& error);
  bool is_open() const { return file >= 0; }
  // The datasets for `rows` outputs of n components; derivative order k (0: none).
  bool create(int n, size_t rows, int derivative, std::string& error);
  // Output `row`: t, the solution, its max norm and the derivative (null: not
  // known there, written as NaN).
  // With sensitivities, dydp holds N values per parameter of add_sensitivities.
  bool write_row(size_t row, double t, const double* y, double max_norm, const double* dky,
                 std::string& error, const double* dydp = nullptr);
  // After create: one dataset "dy_d<name>" of the same shape as "y" per
  // parameter named, in this order. Nothing for none.
  bool add_sensitivities(const std::vector<std::string>& parameters, std::string& error);
  // The datasets of events, which grow by one row per event: their time,
  // the state the run goes on from, its max norm and the root function.
  bool create_events(std::string& error);
  bool write_event(double t, const double* y, double max_norm, int root, std::string& error);
  // Root attributes: the run file's name and text, and the statistics by name.
  bool describe(const std::string& run_file, const std::string& run_text,
                const std::vector<std::pair<std::string, int64_t>>& counters,
                const std::vector<std::pair<std::string, double>>& reals, std::string& error);
  // Closes the HDF5 file and renames it to its target.
  bool commit(std::string& error);
  void discard();

 private:
  bool fail(std::string& error, const char* what);
  void close_all();

  std::string name;  // as given, for messages
  OutputFile output;
  int64_t file = -1;
  int64_t times = -1, solution = -1, norms = -1, derivatives = -1;
  int64_t event_times = -1, event_states = -1, event_norms = -1, event_roots = -1;
  uint64_t events = 0;                 // rows written to the event datasets
  std::vector<int64_t> sensitivities;  // one dataset per parameter
  size_t rows_ = 0;
  int columns = 0;
};

}  // namespace host
