// A reaction network of n species (400 by default): a reversible chain
// y_0 <-> y_1 <-> ... <-> y_{n-1} whose forward rates k_i = 10^(i mod 5)
// span four orders of magnitude, a slow transfer of every species i to a
// partner p(i) = (97 i + 13) mod n far along the chain, and a dimerisation
// that removes each species at the rate d y_i^2:
//
//   dy_i/dt = F_{i-1} - F_i - c y_i + c y_{q(i)} - d y_i^2,
//   F_i = k_i y_i - b_i y_{i+1},  b_i = k_i / 10,
//
// with q the inverse of p (n not a multiple of 97 makes p a permutation),
// c = 0.5, d = 1, y(0) = (1, 0, ..., 0). Each row of the Jacobian has four
// entries at most (i-1, i, i+1 and q(i)), but the partners lie anywhere: the
// band that holds them is nearly the whole matrix, so a dense or band solver
// pays n^3 per factorisation where a sparse one pays about n.
#pragma once

#include <string>
#include <vector>

namespace chain {

class Model {
 public:
  Model() { resize(400); }

  // "n": the number of species, 4..100000 and not a multiple of 97.
  // 0 taken, -1 unknown key, -2 out of range.
  int configure(const std::string& key, double value);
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
  std::vector<int> partner, source;  // p and q = p^-1
  std::vector<long> row_starts;
  std::vector<int> columns;
  static constexpr double c = 0.5, d = 1.0;
};

}  // namespace chain
