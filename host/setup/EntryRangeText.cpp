#include "host/setup/EntryRangeText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/messages.h"

namespace host {

namespace {

// The shortest form that reads back as the same number: 2147483647, not 2.14748e+09.
std::string shortest(double value) {
  char text[32];
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

}  // namespace

bool outside_range(const EntryRange& range, double value) {
  if (range.whole && value != std::floor(value)) return true;
  const bool low = range.lowest_included ? !(value >= range.lowest) : !(value > range.lowest);
  const bool high = range.highest_included ? !(value <= range.highest) : !(value < range.highest);
  return low || high;
}

std::string entry_range_text(const EntryRange& range) {
  // An infinity left out of the range asks for finite values; a whole number is one.
  const bool finite = (std::isinf(range.lowest) && !range.lowest_included) ||
                      (std::isinf(range.highest) && !range.highest_included);
  const char* kind = range.whole ? messages::kWholeNumber
                     : finite    ? messages::kFiniteNumber
                                 : messages::kAnyNumber;
  const bool has_low = std::isfinite(range.lowest), has_high = std::isfinite(range.highest);
  const std::string low = shortest(range.lowest), high = shortest(range.highest);
  if (has_low && has_high) {
    const char* text = range.lowest_included && range.highest_included ? messages::kRangeFromTo
                       : range.highest_included                        ? messages::kRangeAboveAtMost
                       : range.lowest_included ? messages::kRangeAtLeastBelow
                                               : messages::kRangeAboveBelow;
    return format(text, kind, low.c_str(), high.c_str());
  }
  if (has_low) {
    return format(range.lowest_included ? messages::kRangeAtLeast : messages::kRangeAbove, kind,
                  low.c_str());
  }
  if (has_high) {
    return format(range.highest_included ? messages::kRangeAtMost : messages::kRangeBelow, kind,
                  high.c_str());
  }
  return range.whole || finite ? kind : std::string();
}

std::string broken_range(ProblemSetupPort* problem, const std::string& key, double value) {
  auto* ranges = dynamic_cast<ProblemRanges*>(problem);
  EntryRange range;
  if (ranges == nullptr || ranges->entry_range(key, range) != 0 || !outside_range(range, value)) {
    return std::string();
  }
  return entry_range_text(range);
}

}  // namespace host
