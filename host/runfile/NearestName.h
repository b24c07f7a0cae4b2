// The known name nearest a mistyped one, for "did you mean ...?".
#pragma once

#include <string>
#include <vector>

namespace host {

// The name of `known` that `given` is a small slip away from: the fewest
// letters inserted, dropped or changed or neighbours swapped, ignoring case, and at most a third of
// the longer name (at least 1); the first such in `known` on a tie. Empty
// when none is that near.
std::string nearest_name(const std::string& given, const std::vector<std::string>& known);

}  // namespace host
