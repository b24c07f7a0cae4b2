// Lines the component shell writes.
#pragma once

namespace component {
namespace messages {
// On standard output, before the process aborts.
inline constexpr char kNullServices[] =
    "Got a NULL instead of a ::neo::gov::cca::Services pointer, aborting";
// On standard error, when setup refuses.
inline constexpr char kRootPortMissing[] =
    "Root finding is on, but no RootPort is connected to \"RootFunctions\": "
    "the solver was not set up.";
}  // namespace messages
}  // namespace component
