// The descriptors a fuzz target's process holds open: a sequence must leave
// as many as it found, so that no file outlives the objects that opened it.
#pragma once

namespace halvane_fuzz {

int open_descriptors();

}  // namespace halvane_fuzz
