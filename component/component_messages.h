// Lines the component shell writes.
#pragma once

namespace component_messages {
// On standard output, before the process aborts.
constexpr const char* null_services =
    "Got a NULL instead of a ::neo::gov::cca::Services pointer, aborting";
}  // namespace component_messages
