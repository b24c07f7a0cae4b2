#include "chain_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace chain {

int Model::configure(const std::string& key, double value) {
  if (key != "n") return -1;
  if (!(value >= 4.0 && value <= 100000.0) || value != std::floor(value)) return -2;
  const int species = static_cast<int>(value);
  if (species % 97 == 0) return -2;
  resize(species);
  return 0;
}

double Model::k(int i) const { return std::pow(10.0, i % 5); }

void Model::resize(int species) {
  n = species;
  partner.assign(n, 0);
  source.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    partner[i] = static_cast<int>((97L * i + 13) % n);
    source[partner[i]] = i;
  }
  row_starts.assign(n + 1, 0);
  columns.clear();
  bandwidth = 1;
  for (int i = 0; i < n; ++i) {
    std::vector<int> row{i};
    if (i > 0) row.push_back(i - 1);
    if (i + 1 < n) row.push_back(i + 1);
    if (source[i] != i) row.push_back(source[i]);
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
    for (int j : row) {
      columns.push_back(j);
      bandwidth = std::max(bandwidth, std::abs(i - j));
    }
    row_starts[i + 1] = static_cast<long>(columns.size());
  }
}

void Model::rhs(const double* y, double* ydot) const {
  for (int i = 0; i < n; ++i) ydot[i] = -c * y[i] + c * y[source[i]] - d * y[i] * y[i];
  for (int i = 0; i + 1 < n; ++i) {
    const double flux = k(i) * y[i] - 0.1 * k(i) * y[i + 1];
    ydot[i] -= flux;
    ydot[i + 1] += flux;
  }
}

double Model::value(int i, int j, const double* y) const {
  double v = 0.0;
  if (j == i) v += -c - 2.0 * d * y[i] - (i + 1 < n ? k(i) : 0.0) - (i > 0 ? 0.1 * k(i - 1) : 0.0);
  if (j == i + 1) v += 0.1 * k(i);
  if (j == i - 1) v += k(i - 1);
  if (j == source[i]) v += c;  // also where q(i) is i itself or a neighbour
  return v;
}

void Model::pattern(long* row_starts_out, long* columns_out) const {
  std::copy(row_starts.begin(), row_starts.end(), row_starts_out);
  std::copy(columns.begin(), columns.end(), columns_out);
}

void Model::sparse_values(const double* y, double* values) const {
  for (int i = 0; i < n; ++i) {
    for (long k_ = row_starts[i]; k_ < row_starts[i + 1]; ++k_)
      values[k_] = value(i, columns[k_], y);
  }
}

void Model::initial_values(double* y0, double* atol) const {
  for (int i = 0; i < n; ++i) {
    y0[i] = i == 0 ? 1.0 : 0.0;
    atol[i] = 1.0e-10;
  }
}

}  // namespace chain
