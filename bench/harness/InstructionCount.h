// Instructions executed by one side, counted by callgrind: deterministic where
// the time on a shared machine is not. The bench executable runs itself under
// valgrind with collection off, and switches it on around the integrations.
#pragma once

#include <string>

namespace bench {

// Instructions of `count` integrations of one side of a case, after one
// untimed integration; -1 when valgrind is missing or the run failed.
double count_instructions(const std::string& case_id, const std::string& side, int count,
                          std::string& error);

// In the child under valgrind: collection on or off (no effect without valgrind).
void toggle_instruction_collection();

}  // namespace bench
