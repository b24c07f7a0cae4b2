// The table of libhalvane_mpi.so, loaded the first time it is asked for.
#pragma once

#include "integrator/mpi_plugin_table.h"

namespace cvode_classic {
namespace detail {

// Null when the library cannot be loaded (the caller says so);
// it is then not tried again. The library stays loaded for the process.
const HalvaneMpiTable* mpi_table();

}  // namespace detail
}  // namespace cvode_classic
