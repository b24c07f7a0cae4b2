// The cast check called after every dynamic_cast of a port or a view. Callers
// use the pointer without a test of their own: on null it never returns.
#pragma once

#include "neo/visibility.h"

namespace jcpp {

struct NEO_API BadCastMessage {
  // On a null p: one line naming file and line on standard error, then abort.
  // Inline, since the bridge checks every view of every callback: a pointer
  // the compiler knows to be set costs nothing.
  static void checkDynamicCast(void* p, const char* file, int line) {
    if (p == nullptr) reportBadCast(file, line);
  }
  [[noreturn]] static void reportBadCast(const char* file, int line);
};

}  // namespace jcpp
