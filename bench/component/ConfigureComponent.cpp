#include <string>

#include "component/ComponentSide.h"

namespace bench {

namespace {
const char* const kPretypeWords[] = {"NONE", "LEFT", "RIGHT", "BOTH"};
const char* const kGsTypeWords[] = {"MODIFIED_GS", "CLASSICAL_GS"};
}  // namespace

bool configure_component(PropObj* store, const SolverOptions& opts, std::string& error) {
  const struct {
    const char* key;
    std::string word;
  } words[] = {
      {"LinearSolver", names_of(opts.linear_solver).word},
      {"lmm", "BDF"},
      {"iter", "NEWTON"},
      {"itol", opts.vector_atol ? "SV" : "SS"},
      {"itask", "NORMAL"},
      {"pretype", kPretypeWords[opts.pretype]},
      {"gs_type", kGsTypeWords[opts.gs_type]},
      {"LinearAlgebra", opts.lapack ? "LAPACK" : "BUILTIN"},
  };
  for (const auto& w : words) {
    if (store->setProp(w.key, w.word) < 0) {
      error = std::string("the store refused ") + w.key + " " + w.word;
      return false;
    }
  }
  store->setProp("N", opts.N);
  store->setProp("UseDefaultJac", opts.own_jacobian ? 0 : 1);
  store->setProp("mupper", opts.mupper);
  store->setProp("mlower", opts.mlower);
  store->setProp("maxl", opts.maxl);
  store->setProp("PrintStats", 0);
  store->setProp("optIn", 1);
  store->setProp("t0", opts.t0);
  store->setProp("reltol", opts.rtol);
  store->setProp("abstol", opts.atol);
  store->setProp("delta", opts.delta);
  return true;
}

}  // namespace bench
