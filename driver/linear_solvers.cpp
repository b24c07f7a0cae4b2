// The linear-solver table and the attach calls behind it.
#include "driver/linear_solvers.h"

#include "bridge/callbacks.h"
#include "component/Halvane.h"
#include "integrator/cvode_classic.h"
#include "neo/BadCastMessage.h"

namespace {

using namespace cvode_classic;

int attach_dense(PropObj&, void* cvode_mem, int use_default_jac, CallbackData* jac_data) {
  // Without a Jacobian function the integrator builds difference quotients from f.
  return CVDense(cvode_mem, use_default_jac ? nullptr : my_Dense_Jac, jac_data);
}

int attach_band(PropObj& prop, void* cvode_mem, int use_default_jac, CallbackData* jac_data) {
  const int mlower = prop.getProp("mlower");
  const int mupper = prop.getProp("mupper");
  return CVBand(cvode_mem, mupper, mlower, use_default_jac ? nullptr : my_Band_Jac, jac_data);
}

int attach_diag(PropObj&, void* cvode_mem, int, CallbackData*) { return CVDiag(cvode_mem); }

int attach_spgmr(PropObj& prop, void* cvode_mem, int, CallbackData* jac_data) {
  double delta = 0.0;
  prop.getProp("delta", delta);
  const int maxl = prop.getProp("maxl");
  const int gs_type = prop.getProp("gs_type");
  const int pretype = prop.getProp("pretype");
  // maxl 0 and delta 0.0 are passed as they are: they leave the choice to the integrator.
  return CVSpgmr(cvode_mem, pretype, gs_type, maxl, delta, my_Precond, my_Psolve, jac_data);
}

}  // namespace

template <class P, P* Halvane::*member>
void* LinearSolver::hold_field(Halvane& component, neo::cca::Port* port) {
  // A port of another type narrows to null, as does a missing one.
  component.*member = port != nullptr ? dynamic_cast<P*>(port) : nullptr;
  jcpp::BadCastMessage::checkDynamicCast(component.*member, __FILE__, __LINE__);
  return component.*member;
}

template <class P, P* Halvane::*member>
bool LinearSolver::field_is_held(const Halvane& component) {
  return component.*member != nullptr;
}

template <class P, P* Halvane::*member>
void LinearSolver::forget_field(Halvane& component) {
  component.*member = nullptr;
}

template <class P, P* Halvane::*member>
constexpr LinearSolver::PortField LinearSolver::field_of() {
  return {hold_field<P, member>, field_is_held<P, member>, forget_field<P, member>};
}

const LinearSolver LinearSolver::table[4] = {
    {0,
     "DenseJacobian",
     "DensePort",
     field_of<DensePort, &Halvane::dense_port>(),
     attach_dense,
     "\nDense Statistics.. \n",
     {{"DENSE_NJE = ", DENSE_NJE}, {"DENSE_LRW = ", DENSE_LRW}, {"DENSE_LIW = ", DENSE_LIW}},
     3,
     DENSE_NJE,
     false},
    {1,
     "Band",
     "BandPort",
     field_of<BandPort, &Halvane::band_port>(),
     attach_band,
     "\nBand Statistics.. \n",
     {{"BAND_NJE = ", BAND_NJE}, {"BAND_LRW = ", BAND_LRW}, {"BAND_LIW = ", BAND_LIW}},
     3,
     BAND_NJE,
     false},
    {2,
     "Diag",
     "DiagPort",
     field_of<DiagPort, &Halvane::diag_port>(),
     attach_diag,
     "\nDiag Statistics.. \n",
     {{"DIAG_LRW = ", DIAG_LRW}, {"DIAG_LIW = ", DIAG_LIW}},
     2,
     -1,
     false},
    {3,
     "Spgmr",
     "SpgmrPort",
     field_of<SpgmrPort, &Halvane::spgmr_port>(),
     attach_spgmr,
     "\nSpgmr Statistics.. \n",
     {{"SPGMR_NPE = ", SPGMR_NPE},
      {"SPGMR_NLI = ", SPGMR_NLI},
      {"SPGMR_NPS = ", SPGMR_NPS},
      {"SPGMR_NCFL = ", SPGMR_NCFL},
      {"SPGMR_LRW = ", SPGMR_LRW},
      {"SPGMR_LIW = ", SPGMR_LIW}},
     6,
     -1,
     true},
};

const LinearSolver* LinearSolver::find(int code) {
  for (const LinearSolver& solver : table) {
    if (solver.code == code) return &solver;
  }
  return nullptr;
}
