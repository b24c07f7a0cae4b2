#include <sundials/sundials_context.h>

#include "direct/DirectSide.h"

namespace bench {

SUNContext direct_context() {
  static SUNContext ctx = [] {
    SUNContext c = nullptr;
    SUNContext_Create(nullptr, &c);
    return c;
  }();
  return ctx;
}

}  // namespace bench
