// A real memory limit for a child process: setrlimit(RLIMIT_AS) caps the
// address space, so memory requests beyond it fail as they do on a machine
// that has run out. The address sanitizer reserves terabytes of address space
// for itself, so under it no limit can be set and the tests that need one skip.
#pragma once

#include <sys/resource.h>

namespace address_space {

constexpr bool limits_work() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

// For the calling process (a forked child): false when it cannot be set.
inline bool limit_to(unsigned long bytes) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = bytes;
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace address_space
