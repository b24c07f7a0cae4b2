// Median, minimum and maximum of pairwise time ratios.
#pragma once

#include <algorithm>
#include <vector>

namespace bench {

struct RatioSummary {
  double median = 0, min = 0, max = 0;
  int pairs = 0;
};

inline RatioSummary summarize(std::vector<double> ratios) {
  RatioSummary s;
  s.pairs = static_cast<int>(ratios.size());
  if (ratios.empty()) return s;
  std::sort(ratios.begin(), ratios.end());
  const size_t n = ratios.size();
  s.median = n % 2 ? ratios[n / 2] : 0.5 * (ratios[n / 2 - 1] + ratios[n / 2]);
  s.min = ratios.front();
  s.max = ratios.back();
  return s;
}

}  // namespace bench
