// What a problem may say about the values its entries take, besides its
// ProblemSetupPort: for each entry it declares, the range configure accepts.
// A driver finds it by narrowing the object behind the "ProblemSetup" port,
// so that a rejected value can be answered with the range; a problem that
// does not derive from it declares none, and nothing else it provides changes.
#pragma once

#include <limits>
#include <string>

#include "neo/visibility.h"

// The values an entry takes: from `lowest` to `highest`, each end included
// unless said otherwise; an end at an infinity is no bound, or, excluded,
// asks for finite values. A problem may still refuse a value inside the
// range (a product of two entries too large).
struct EntryRange {
  double lowest = -std::numeric_limits<double>::infinity();
  double highest = std::numeric_limits<double>::infinity();
  bool lowest_included = true;
  bool highest_included = true;
  bool whole = false;  // whole numbers only
};

class NEO_API ProblemRanges {
 public:
  virtual ~ProblemRanges();
  // 0, with the range of the entry `key`; -1 when the problem declares none for it.
  virtual int entry_range(const std::string& key, EntryRange& range) = 0;
};
