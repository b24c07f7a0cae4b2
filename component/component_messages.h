// Lines the component shell writes.
#pragma once

namespace component {
namespace messages {
// On standard output, before the process aborts.
inline constexpr char kNullServices[] =
    "Got a NULL instead of a ::neo::gov::cca::Services pointer, aborting";
}  // namespace messages
}  // namespace component
