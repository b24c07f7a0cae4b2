#include "chain_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace chain {

int Model::configure(const std::string& key, double value) {
  if (key != "n") return -1;
  if (!(value >= kFewest && value <= kMost) || value != std::floor(value)) return -2;
  const int species = static_cast<int>(value);
  if (species % 97 == 0) return -2;
  resize(species);
  return 0;
}

double Model::k(int i) const { return std::pow(10.0, place[i] % 5); }

void Model::resize(int species) {
  n = species;
  const int m = std::max(1, static_cast<int>(std::lround(std::sqrt(static_cast<double>(n)))));
  place.assign(n, 0);
  std::vector<int> at(n, 0);  // the species at each place
  for (int i = 0; i < n; ++i) {
    place[i] = static_cast<int>((97L * i + 13) % n);
    at[place[i]] = i;
  }
  auto species_at = [&](int q) { return q >= 0 && q < n ? at[q] : -1; };
  next.assign(n, -1);
  previous.assign(n, -1);
  onward.assign(n, -1);
  from.assign(n, -1);
  for (int i = 0; i < n; ++i) {
    next[i] = species_at(place[i] + 1);
    previous[i] = species_at(place[i] - 1);
    onward[i] = species_at(place[i] + m);
    from[i] = species_at(place[i] - m);
  }
  row_starts.assign(n + 1, 0);
  columns.clear();
  bandwidth = 0;
  for (int i = 0; i < n; ++i) {
    std::vector<int> row{i};
    for (int j : {next[i], previous[i], from[i]}) {
      if (j >= 0) row.push_back(j);
    }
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
  for (int i = 0; i < n; ++i) {
    ydot[i] = -d * y[i] * y[i];
    if (onward[i] >= 0) ydot[i] -= c * y[i];
    if (from[i] >= 0) ydot[i] += c * y[from[i]];
  }
  for (int i = 0; i < n; ++i) {
    if (next[i] < 0) continue;
    const double flux = k(i) * (y[i] - 0.1 * y[next[i]]);
    ydot[i] -= flux;
    ydot[next[i]] += flux;
  }
}

double Model::value(int i, int j, const double* y) const {
  double v = 0.0;
  if (j == i) {
    v -= 2.0 * d * y[i];
    if (onward[i] >= 0) v -= c;
    if (next[i] >= 0) v -= k(i);
    if (previous[i] >= 0) v -= 0.1 * k(previous[i]);
  }
  if (j == next[i]) v += 0.1 * k(i);
  if (j == previous[i]) v += k(previous[i]);
  if (j == from[i]) v += c;
  return v;
}

void Model::pattern(long* row_starts_out, long* columns_out) const {
  std::copy(row_starts.begin(), row_starts.end(), row_starts_out);
  std::copy(columns.begin(), columns.end(), columns_out);
}

void Model::sparse_values(const double* y, double* values) const {
  for (int i = 0; i < n; ++i) {
    for (long e = row_starts[i]; e < row_starts[i + 1]; ++e) values[e] = value(i, columns[e], y);
  }
}

void Model::initial_values(double* y0, double* atol) const {
  for (int i = 0; i < n; ++i) {
    y0[i] = place[i] == 0 ? 1.0 : 0.0;
    atol[i] = 1.0e-10;
  }
}

}  // namespace chain
