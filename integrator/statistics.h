// Writes SUNDIALS' counters into the classic option arrays.
#pragma once

namespace cvode_classic {
namespace detail {

struct IntegratorRecord;

// The general entries (NST..LENIW, HU..TOLSF); nothing without option arrays.
void write_general_statistics(const IntegratorRecord& record);
// The block of the attached linear solver from iopt 13 on; nothing when no
// linear solver is attached (functional iteration, or none asked for).
void write_linear_solver_statistics(const IntegratorRecord& record);

}  // namespace detail
}  // namespace cvode_classic
