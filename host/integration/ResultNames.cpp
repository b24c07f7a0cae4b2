#include "host/integration/ResultNames.h"

#include "host/messages.h"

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
