// The solution and the derivative, handed out as the vectors' own storage.
// With no vector there is nothing to hand out: a null pointer and length 0,
// or a quiet NaN for an element, and nothing is read.
#include <limits>

#include "component/Halvane.h"

namespace {
void storage_of(N_Vector v, double*& values, int& length) {
  values = v != nullptr ? cvode_classic::N_VData(v) : nullptr;
  length = v != nullptr ? static_cast<int>(cvode_classic::N_VLength(v)) : 0;
}

double element_of(N_Vector v, int i) {
  if (v == nullptr || i < 0 || i >= cvode_classic::N_VLength(v)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return cvode_classic::N_VData(v)[i];
}
}  // namespace

void Halvane::get_result(double*& values, int& length) { storage_of(y, values, length); }

double Halvane::get_result_by_index(int i) { return element_of(y, i); }

double Halvane::get_max() {
  if (y == nullptr) return std::numeric_limits<double>::quiet_NaN();
  return cvode_classic::N_VMaxNorm(y);
}

double Halvane::get_t() { return t; }

void Halvane::get_dky(double*& values, int& length) { storage_of(dky, values, length); }

double Halvane::get_dky_by_index(int i) { return element_of(dky, i); }
