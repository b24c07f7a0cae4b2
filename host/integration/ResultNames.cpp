#include "host/integration/ResultNames.h"

#include "host/messages.h"
#include "integrator/messages.h"

namespace host {

namespace {

template <size_t Count, typename Argument>
std::string named(const messages::NamedResult (&table)[Count], int result, Argument argument) {
  if (result >= 0 || static_cast<size_t>(-static_cast<long>(result)) > Count) {
    return format(messages::kUnnamedResult, result);
  }
  const messages::NamedResult& row = table[-result - 1];
  return format(messages::kNamedResult, result, row.name, format(row.advice, argument).c_str());
}

}  // namespace

std::string failed_solve(int result, double tout, const std::string& said) {
  // Steps that failed on a value that is not finite: MXSTEP or the
  // tolerances are not what to change.
  const bool not_finite = said.rfind(cvode_classic::messages::kNotFiniteStart, 0) == 0;
  const std::string named =
      not_finite ? solve_result(result, messages::kNotFiniteAdvice) : solve_result(result, tout);
  return said.empty() ? named : format(messages::kIntegratorSaid, named.c_str(), said.c_str());
}

std::string solve_result(int result, double tout) {
  return named(messages::kSolveResults, result, tout);
}

std::string solve_result(int result, const char* advice) {
  const size_t count = sizeof messages::kSolveResults / sizeof messages::kSolveResults[0];
  if (result >= 0 || static_cast<size_t>(-static_cast<long>(result)) > count) {
    return format(messages::kUnnamedResult, result);
  }
  return format(messages::kNamedResult, result, messages::kSolveResults[-result - 1].name, advice);
}

std::string derivative_result(int result, int order) {
  return named(messages::kDerivativeResults, result, order);
}

}  // namespace host
