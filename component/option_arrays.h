// The store's two option arrays, in the order the driver reads them: "iopt",
// then "ropt". They are the store's own arrays, which the integrator keeps and
// writes its statistics into; their lengths are not needed.
#pragma once

#include "ports/PropObj.h"

struct OptionArrays {
  long* iopt = nullptr;
  double* ropt = nullptr;
};

inline OptionArrays option_arrays(PropObj& prop) {
  OptionArrays arrays;
  int length = 0;
  prop.getProp("iopt", arrays.iopt, &length);
  prop.getProp("ropt", arrays.ropt, &length);
  return arrays;
}
