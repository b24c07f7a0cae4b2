// The one SUNDIALS context of the process, and the routing of SUNDIALS'
// messages (how each is done per SUNDIALS version: sundials_compat.h).
#pragma once

#include <sundials/sundials_context.h>

namespace cvode_classic {
namespace detail {

struct IntegratorRecord;

// Created on first use; null when SUNDIALS cannot create it.
SUNContext context();

// Sends SUNDIALS' messages about this integrator, as single lines, to the
// record's error file. Returns false when SUNDIALS refuses.
bool route_messages(IntegratorRecord& record);
// After the integrator of a record whose messages were routed is freed.
void release_messages();

// Marks the integrator that the layer's current call works on, for versions
// whose messages do not name the integrator they concern.
class MessageScope {
 public:
  explicit MessageScope(IntegratorRecord* record);
  ~MessageScope();
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;

 private:
  IntegratorRecord* previous_;
};

// Writes one SUNDIALS message for the record (standard output without one).
// Messages caused by a callback's exception are dropped: the exception itself
// reaches the caller. So are those about a failure the layer reported itself.
void write_sundials_message(const IntegratorRecord* record, bool warning, const char* module,
                            const char* function, const char* text);

}  // namespace detail
}  // namespace cvode_classic
