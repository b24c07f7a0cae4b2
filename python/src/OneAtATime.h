// One integration at a time in the process. The solver's time offset is one
// process-wide value, and the host's code catches the integrator's lines by
// swapping standard output's descriptor: two integrations at once, from two
// Python threads while one of them has released Python's lock, would mix
// both. The wait happens without Python's lock, so that the thread holding
// this one can take Python's back and finish.
#pragma once

#include <pybind11/pybind11.h>

#include <mutex>

namespace halvane_python {

inline std::unique_lock<std::mutex> one_at_a_time() {
  static std::mutex integrating;
  std::unique_lock<std::mutex> lock(integrating, std::defer_lock);
  if (!lock.try_lock()) {
    pybind11::gil_scoped_release released;
    lock.lock();
  }
  return lock;
}

}  // namespace halvane_python
