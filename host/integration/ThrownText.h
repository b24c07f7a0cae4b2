// What the host says of an exception that a problem callback threw and the
// solver passed on out of setup or solve.
#pragma once

#include <exception>
#include <new>
#include <string>

#include "host/messages.h"

namespace host {

// The text of the exception being handled; call only inside a catch. A
// failed memory request is thrown on, to end the run as "out of memory".
inline std::string thrown_text() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return messages::kNotAnException;
  }
}

// The line of a solve toward tout (over [start, tout] in a window) whose
// callback threw; call only inside a catch.
inline std::string solve_threw(bool window, double start, double tout) {
  const std::string thrown = thrown_text();
  return window ? format(messages::kWindowSolveThrew, start, tout, thrown.c_str())
                : format(messages::kSolveThrew, tout, thrown.c_str());
}

}  // namespace host
