// A reaction network of n species (400 by default), laid out on a strip of
// m = round(sqrt(n)) columns: species at place q reacts reversibly with the
// one at place q + 1 (forward rate k = 10^(q mod 5), back k/10) and passes
// slowly to the one at place q + m (rate c = 0.5), and every species
// dimerises away at the rate d y^2 (d = 1). The places are scrambled: the
// species numbered i sits at place (97 i + 13) mod n (n not a multiple of 97
// makes this a permutation), as the species of a mechanism or the nodes of an
// unstructured mesh come numbered in no helpful order. y(0) is 1 for the
// species at place 0 and 0 elsewhere.
//
// Each row of the Jacobian has at most four entries, but the scrambled
// numbering spreads them over the whole matrix: the band that holds them is
// nearly n wide, so a dense or band solver pays about n^3 per factorisation,
// while a sparse one, free to reorder, factors what is a two-dimensional
// grid in disguise.
#pragma once

#include <string>
#include <vector>

namespace chain {

class Model {
 public:
  Model() { resize(400); }

  // "n": the number of species, kFewest..kMost and not a multiple of 97.
  // 0 taken, -1 unknown key, -2 out of range.
  int configure(const std::string& key, double value);
  static constexpr int kFewest = 4, kMost = 100000;
  int size() const { return n; }
  void rhs(const double* y, double* ydot) const;
  // The Jacobian's pattern in compressed-sparse-row form (row_starts: n + 1,
  // columns: nnz(), rising within each row), and its values in that order.
  long nnz() const { return static_cast<long>(columns.size()); }
  void pattern(long* row_starts_out, long* columns_out) const;
  void sparse_values(const double* y, double* values) const;
  // The same entries written through a callback, entry (i, j) += v.
  template <typename Add>
  void each_entry(const double* y, Add add) const {
    for (int i = 0; i < n; ++i) {
      for (long k = row_starts[i]; k < row_starts[i + 1]; ++k)
        add(i, columns[k], value(i, columns[k], y));
    }
  }
  // The half-bandwidth that holds every entry.
  int half_bandwidth() const { return bandwidth; }
  void initial_values(double* y0, double* atol) const;

 private:
  void resize(int species);
  double value(int i, int j, const double* y) const;
  double k(int i) const;

  int n = 0;
  int bandwidth = 0;
  // Per species: the one at the next place, the previous place, m places on
  // and m places back (-1 where the strip ends); and its place.
  std::vector<int> next, previous, onward, from, place;
  std::vector<long> row_starts;
  std::vector<int> columns;
  static constexpr double c = 0.5, d = 1.0;
};

}  // namespace chain
