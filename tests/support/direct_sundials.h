// SUNDIALS called directly, as the tests' references call it, the same way
// under SUNDIALS 6 and 7.
#pragma once

#include <cvode/cvode.h>
#include <sundials/sundials_config.h>
#include <sundials/sundials_context.h>

namespace direct_sundials {

// A context of its own. An MPI-enabled SUNDIALS 7 would duplicate any
// communicator it is given, which needs MPI to be running: it gets none.
inline SUNContext make_context() {
  SUNContext ctx = nullptr;
#if SUNDIALS_VERSION_MAJOR >= 7
  if (SUNContext_Create(SUN_COMM_NULL, &ctx) != 0) return nullptr;
#else
  if (SUNContext_Create(nullptr, &ctx) != 0) return nullptr;
#endif
  return ctx;
}

// The context, freed when the holder goes.
class Context {
 public:
  Context() : ctx_(make_context()) {}
  ~Context() {
    if (ctx_) SUNContext_Free(&ctx_);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  operator SUNContext() const { return ctx_; }
  SUNContext get() const { return ctx_; }

 private:
  SUNContext ctx_;
};

// No message from this integrator (SUNDIALS 6) or from anything on its
// context (SUNDIALS 7, where messages belong to the context).
inline void silence(void* cvode_mem, SUNContext ctx) {
#if SUNDIALS_VERSION_MAJOR >= 7
  (void)cvode_mem;
  SUNContext_ClearErrHandlers(ctx);
#else
  (void)ctx;
  CVodeSetErrFile(cvode_mem, nullptr);
#endif
}

}  // namespace direct_sundials
