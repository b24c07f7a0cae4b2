// The rows a run produces, as the table on standard output, the CSV file and
// the plot show them. Up to kFullWidth components the table shows each one;
// beyond that it shows their minimum and maximum, and says so. The CSV file
// always holds every component.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace host {

class Table {
 public:
  static constexpr int kFullWidth = 8;

  // n components; derivative order k (0: none).
  Table(int n, int derivative);

  bool summarised() const { return n > kFullWidth; }
  // How many shown columns after t hold the solution: n, or 2 (minimum and maximum).
  int solution_columns() const { return summarised() ? 2 : n; }
  // The shown columns' names: t, y1.. or min(y) max(y), max|y|, then the derivative's.
  const std::vector<std::string>& shown_names() const { return names; }
  // The shown values of one output. A null dky (the initial row) leaves the
  // derivative's columns not a number, shown as "-" and written as empty cells.
  std::vector<double> shown(double t, const double* y, double max_norm, const double* dky) const;

  // The table on standard output: the note (if summarised), the header, the rows.
  void print_note(FILE* out) const;
  void print_header(FILE* out) const;
  void print_row(FILE* out, const std::vector<double>& values) const;

  // The sensitivities' columns of the CSV file, after the others: dy1/dp ..
  // dyN/dp for each parameter p named, in this order.
  void add_sensitivities(const std::vector<std::string>& parameters) { sensitivities = parameters; }
  // The CSV file: every component, full precision; dydp holds the
  // sensitivities (N values per parameter) when there are any (null leaves
  // their cells empty). With an event column last, each row says there which
  // root function's event it is (from 1), or nothing for an output.
  void add_event_column() { event_column = true; }
  void write_csv_header(FILE* out) const;
  void write_csv_row(FILE* out, double t, const double* y, double max_norm, const double* dky,
                     const double* dydp = nullptr, int event = 0) const;

 private:
  std::string derivative_name(const std::string& of) const;
  int n;
  int derivative;
  bool event_column = false;
  std::vector<std::string> names;
  std::vector<std::string> sensitivities;
};

}  // namespace host
