// The process-wide SUNDIALS context and the routing of SUNDIALS' messages.
// What differs between SUNDIALS versions is in sundials_compat.h.
#include "integrator/sundials_context.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "integrator/integrator_record.h"
#include "integrator/messages.h"
#include "integrator/sundials_compat.h"

namespace cvode_classic {
namespace detail {
namespace {

IntegratorRecord* active_record = nullptr;

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A NaN's sign means nothing, and which sign a NaN that SUNDIALS computes
// has depends on how SUNDIALS was compiled (an optimised build negates where
// Debian's multiplies): "-nan" in its text is written "nan", so that every
// build gives the same line.
void drop_nan_signs(char* text) {
  char* to = text;
  for (const char* from = text; *from;) {
    if (from[0] == '-' && std::strncmp(from + 1, "nan", 3) == 0 && !word_char(from[4]) &&
        (from == text || !word_char(from[-1]))) {
      ++from;
      continue;
    }
    *to++ = *from++;
  }
  *to = '\0';
}

class ContextHolder {
 public:
  ContextHolder() {
    if (!compat::make_context(&context_)) context_ = nullptr;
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

IntegratorRecord* active_integrator() { return active_record; }

bool route_messages(IntegratorRecord& record) {
  return compat::route_integrator_messages(context(), record.cvode, &record);
}

void release_messages() { compat::release_integrator_messages(context()); }

MessageScope::MessageScope(IntegratorRecord* record) : previous_(active_record) {
  active_record = record;
}

MessageScope::~MessageScope() {
  compat::flush_warnings();
  active_record = previous_;
}

namespace {

// CVODES names its modules apart from CVODE's; the error file keeps the names
// it had before the layer ran on CVODES, so that readers of it see no change.
const char* classic_module_name(const char* module) {
  static const char* const renamed[][2] = {{"CVODES", "CVODE"},
                                           {"CVSLS", "CVLS"},
                                           {"CVSDIAG", "CVDIAG"},
                                           {"CVSBANDPRE", "CVBANDPRE"},
                                           {"CVSBBDPRE", "CVBBDPRE"}};
  if (module == nullptr) return "";
  for (const auto& pair : renamed) {
    if (std::strcmp(module, pair[0]) == 0) return pair[1];
  }
  return module;
}

}  // namespace

void write_sundials_message(const IntegratorRecord* record, bool warning, const char* module,
                            const char* function, const char* text) {
  if (record && (record->pending || record->failure_reported)) return;
  // SUNDIALS' texts are short; a line break inside one would split the line.
  char line[512];
  std::snprintf(line, sizeof line, "%s", text ? text : "");
  for (char* c = line; *c; ++c) {
    if (*c == '\n' || *c == '\r') *c = ' ';
  }
  drop_nan_signs(line);
  FILE* to = record ? message_file(*record) : stdout;
  std::fprintf(to, messages::kSundialsLineFormat, classic_module_name(module),
               warning ? messages::kSundialsWarning : messages::kSundialsError,
               function ? function : "", line);
  std::fflush(to);
}

}  // namespace detail
}  // namespace cvode_classic
