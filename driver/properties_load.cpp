// Loading the parameter records' values into the property store.
#include <string>

#include "component/Halvane.h"

PropObj* Halvane::get_PropObj() {
  // Once only: later calls keep what the driver has set since. A free before
  // the first setup clears initialized and so lets the defaults back in.
  if (!initialized && setup_count == 0) init();
  return prop;
}

void Halvane::init() {
  // Each row as the store should see it: booleans as 0 or 1, words as text.
  // A rejection marks the component unusable and the next row is still loaded.
  if (prop->setProp("N", parameters.N->value) < 1) unusable = 1;
  prop->setProp("t0", parameters.t0->value);
  prop->setProp("delta", parameters.delta->value);
  prop->setProp("maxl", parameters.maxl->value);
  prop->setProp("optIn", static_cast<int>(parameters.optIn->value));
  prop->setProp("mupper", parameters.mupper->value);
  prop->setProp("mlower", parameters.mlower->value);
  prop->setProp("PrintStats", static_cast<int>(parameters.PrintStats->value));
  prop->setProp("UseDefaultJac", static_cast<int>(parameters.UseDefaultJac->value));

  const StringParameter* const words[] = {
      parameters.LinearSolver, parameters.itask,   parameters.lmm,     parameters.iter,
      parameters.itol,         parameters.pretype, parameters.gs_type,
  };
  const char* const keys[] = {"LinearSolver", "itask", "lmm", "iter", "itol", "pretype", "gs_type"};
  for (int i = 0; i < 7; ++i) {
    if (prop->setProp(keys[i], std::string(words[i]->value)) == -1) unusable = 1;
  }
  prop->setProp("errfp", std::string(parameters.errfp->value));
  prop->setProp("reltol", parameters.reltol->value);
  prop->setProp("abstol", parameters.abstol->value);
  initialized = 1;
}
