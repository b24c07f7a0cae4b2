// A problem entry's declared range, as the host's line about a rejected
// value says it.
#pragma once

#include <string>

#include "ports/ProblemRanges.h"
#include "ports/ProblemSetupPort.h"

namespace host {

namespace messages {
// The rejected value's line when the problem declares its range and the value
// lies outside it: the range as entry_range_text gives it.
inline constexpr char kProblemRejectedRange[] = "the problem rejected this value; expected %s";
inline constexpr char kWholeNumber[] = "a whole number";
inline constexpr char kAnyNumber[] = "a number";
inline constexpr char kFiniteNumber[] = "a finite number";
// kind, lowest, highest
inline constexpr char kRangeFromTo[] = "%s from %s to %s";
// kind, then bounds
inline constexpr char kRangeAtLeast[] = "%s of at least %s";
inline constexpr char kRangeAbove[] = "%s above %s";
inline constexpr char kRangeAtMost[] = "%s of at most %s";
inline constexpr char kRangeBelow[] = "%s below %s";
// kind, lower bound, upper bound, where one end is excluded
inline constexpr char kRangeAboveAtMost[] = "%s above %s and at most %s";
inline constexpr char kRangeAtLeastBelow[] = "%s of at least %s and below %s";
inline constexpr char kRangeAboveBelow[] = "%s above %s and below %s";
}  // namespace messages

// Whether `value` lies outside the range, or is not whole where it must be.
bool outside_range(const EntryRange& range, double value);

// "a whole number from 2 to 1000", "a number above 0", "a finite number
// above 0", ...; empty for a range that bounds nothing.
std::string entry_range_text(const EntryRange& range);

// The range the problem declares for `key`, as entry_range_text says it,
// where `value` lies outside it; empty where the problem declares none
// (no ProblemRanges) or the value lies inside, where it may break a rule
// between entries that the range does not tell.
std::string broken_range(ProblemSetupPort* problem, const std::string& key, double value);

}  // namespace host
