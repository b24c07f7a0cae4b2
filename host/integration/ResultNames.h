// The results of the solver's integration calls as the host reports them: the
// number, its name and what to do about it.
#pragma once

#include <string>

namespace host {

// "-3 TOO_MUCH_WORK: more than MXSTEP steps before t = 1000; raise ...", for a
// result of solve toward the output time tout (in the caller's time).
std::string solve_result(int result, double tout);
// A failed solve's result with its name and `advice` instead of its own.
std::string solve_result(int result, const char* advice);
// A failed solve's result toward tout as the host reports it, with the
// integrator's own line `said` (empty: none) after it; when that line says a
// value was not finite, its advice replaces the result's own.
std::string failed_solve(int result, double tout, const std::string& said);
// The same for a result of D_k of order k.
std::string derivative_result(int result, int order);

}  // namespace host
