// Loading the parameter records' values into the property store.
#include <string>

#include "component/Halvane.h"
#include "ports/PropArrays.h"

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

  const struct {
    const char* key;
    const StringParameter* record;
  } words[] = {
      {"LinearSolver", parameters.LinearSolver},
      {"itask", parameters.itask},
      {"lmm", parameters.lmm},
      {"iter", parameters.iter},
      {"itol", parameters.itol},
      {"pretype", parameters.pretype},
      {"gs_type", parameters.gs_type},
  };
  for (const auto& word : words) {
    if (prop->setProp(word.key, std::string(word.record->value)) == -1) unusable = 1;
  }
  prop->setProp("errfp", std::string(parameters.errfp->value));
  prop->setProp("reltol", parameters.reltol->value);
  prop->setProp("abstol", parameters.abstol->value);
  // The array properties have no record: they start as none, in a store
  // that offers them.
  if (auto* arrays = dynamic_cast<PropArrays*>(prop)) arrays->setArray("constraints", nullptr, 0);
  initialized = 1;
}
