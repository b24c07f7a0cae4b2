// The process-wide SUNDIALS context and the routing of SUNDIALS' messages.
// Everything that differs between SUNDIALS 6 and 7 is kept in this file.
#include "integrator/sundials_context.h"

#include <cstdio>

#include <cvode/cvode.h>
#include <sundials/sundials_config.h>

#include "integrator/integrator_record.h"
#include "integrator/messages.h"

namespace cvode_classic {
namespace detail {
namespace {

IntegratorRecord* active_record = nullptr;

#if SUNDIALS_VERSION_MAJOR >= 7
// SUNDIALS 7 reports errors to the context, without naming the integrator.
void context_error_handler(int, const char* function, const char*, const char* text, SUNErrCode,
                           void*, SUNContext) {
  write_sundials_message(active_record, false, "CVODE", function, text);
}
#else
// SUNDIALS 6 reports to a handler of each integrator.
void integrator_error_handler(int error_code, const char* module, const char* function, char* text,
                              void* record) {
  write_sundials_message(static_cast<const IntegratorRecord*>(record), error_code == CV_WARNING,
                         module, function, text);
}
#endif

class ContextHolder {
 public:
  ContextHolder() {
#if SUNDIALS_VERSION_MAJOR >= 7
    if (SUNContext_Create(SUN_COMM_NULL, &context_) != 0) {
      context_ = nullptr;
      return;
    }
    SUNContext_ClearErrHandlers(context_);
    SUNContext_PushErrHandler(context_, context_error_handler, nullptr);
#else
    if (SUNContext_Create(nullptr, &context_) != 0) context_ = nullptr;
#endif
  }
  ~ContextHolder() {
    if (context_) SUNContext_Free(&context_);
  }
  ContextHolder(const ContextHolder&) = delete;
  ContextHolder& operator=(const ContextHolder&) = delete;
  SUNContext get() const { return context_; }

 private:
  SUNContext context_ = nullptr;
};

}  // namespace

SUNContext context() {
  static ContextHolder holder;
  return holder.get();
}

bool route_messages(IntegratorRecord& record) {
#if SUNDIALS_VERSION_MAJOR >= 7
  (void)record;
  return true;
#else
  return CVodeSetErrHandlerFn(record.cvode, integrator_error_handler, &record) == CV_SUCCESS;
#endif
}

MessageScope::MessageScope(IntegratorRecord* record) : previous_(active_record) {
  active_record = record;
}

MessageScope::~MessageScope() { active_record = previous_; }

void write_sundials_message(const IntegratorRecord* record, bool warning, const char* module,
                            const char* function, const char* text) {
  if (record && (record->pending || record->failure_reported)) return;
  // SUNDIALS' texts are short; a line break inside one would split the line.
  char line[512];
  std::snprintf(line, sizeof line, "%s", text ? text : "");
  for (char* c = line; *c; ++c) {
    if (*c == '\n' || *c == '\r') *c = ' ';
  }
  FILE* to = record ? message_file(*record) : stdout;
  std::fprintf(to, messages::kSundialsLineFormat, module ? module : "",
               warning ? messages::kSundialsWarning : messages::kSundialsError,
               function ? function : "", line);
  std::fflush(to);
}

}  // namespace detail
}  // namespace cvode_classic
