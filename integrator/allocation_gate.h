// Asked by every layer-level allocation before it is made (see fault_injection.h).
#pragma once

namespace cvode_classic {
namespace detail {

// False when the fault-injection hook wants this allocation to fail.
bool allocation_permitted();

}  // namespace detail
}  // namespace cvode_classic
