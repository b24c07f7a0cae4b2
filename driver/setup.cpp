// Turning the configuration in the store into a working integrator.
#include <cstdio>

#include "bridge/callbacks.h"
#include "component/Halvane.h"
#include "driver/driver_messages.h"
#include "driver/linear_solvers.h"
#include "driver/option_arrays.h"

namespace {
void refuse(const char* format, int value = 0) {
  std::fprintf(stderr, format, value);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
}  // namespace

int Halvane::setup(double* y0_values, double* abstol_values, void* f_user_data,
                   void* jac_user_data) {
  // Refused before anything changes, so an earlier setup stays as it was.
  if (y0_values == nullptr) {
    refuse(component::messages::kNullInitialValues);
    return -1;
  }

  if (!initialized && setup_count == 0) init();
  // After a free the store still holds the values in force: they count as
  // loaded again, without a reload that would overwrite the driver's settings.
  initialized = 1;

  // Vectors of another length than "N" would be overrun by set_initial: make
  // them anew, and let go of the integrator made with them.
  if (vectors_allocated && cvode_classic::N_VLength(y0) != static_cast<long>(prop->getProp("N"))) {
    discard_integrator();
    discard_vectors();
  }
  if (!vectors_allocated) allocate();
  ++setup_count;
  if (!vectors_allocated) {
    refuse(component::messages::kVectorsNotCreated, prop->getProp("N"));
    return -1;
  }

  set_initial(y0_values);
  if (abstol_values != nullptr) set_abstol(abstol_values);

  double t0 = 0.0;
  prop->getProp("t0", t0);
  const int itol = prop->getProp("itol");
  FILE* errfp = nullptr;
  prop->getProp("errfp", errfp);
  const int use_default_jac = prop->getProp("UseDefaultJac");
  const int N = prop->getProp("N");
  const int code = prop->getProp("LinearSolver");
  prop->getProp("reltol", reltol);
  const OptionArrays options = option_arrays(*prop);

  // No port would give f: the integrator would integrate garbage and call it
  // success. Refuse, and leave no integrator of an earlier setup behind.
  const LinearSolver* solver = LinearSolver::find(code);
  if (solver == nullptr) {
    discard_integrator();
    refuse(component::messages::kUnknownLinearSolver, code);
    return -1;
  }

  if (!acquire_root_port()) {
    discard_integrator();
    return -1;
  }

  // Every getPort is matched by one releasePort: an earlier acquisition under
  // the same name goes back first.
  release_problem_port(*solver);
  neo::cca::Port* port = services != nullptr ? services->getPort(solver->port_name) : nullptr;
  void* problem = solver->field.hold(*this, port);
  f_data->port = problem;
  jac_data->port = problem;

  f_data->user_data = f_user_data;
  jac_data->user_data = jac_user_data;
  f_data->N = jac_data->N = N;
  f_data->linear_solver = jac_data->linear_solver = code;

  discard_integrator();

  // The integrator keeps these addresses until it is freed: all are fields of
  // the component or of its store.
  void* abstol_arg = abstol_v;
  if (itol == 0) {
    prop->getProp("abstol", abstol_ss);
    abstol_arg = &abstol_ss;
  }
  const int optIn = prop->getProp("optIn");
  const int iter = prop->getProp("iter");
  const int lmm = prop->getProp("lmm");
  // f is evaluated once in here, through the port: the records must be ready.
  cvode_mem = cvode_classic::CVodeMalloc(N, my_f, t0, y0, lmm, iter, itol, &reltol, abstol_arg,
                                         f_data, errfp, optIn, options.iopt, options.ropt, machEnv);
  // The integrator has taken its copy of the initial values; until the next
  // setup writes them again, their memory is given back.
  cvode_classic::N_VDiscard(y0);
  if (cvode_mem == nullptr) return -1;
  mem_allocated = 1;

  // A rejected setting is the integrator's to report, at the first solve. A
  // linear solver that memory could not be had for would leave an integrator
  // that cannot step: refuse it now, as for an integrator that cannot be made.
  if (solver->attach(*prop, cvode_mem, use_default_jac, jac_data) == cvode_classic::LMEM_FAIL ||
      !attach_root_functions(*f_data)) {
    discard_integrator();
    return -1;
  }
  return 0;
}

void Halvane::discard_integrator() {
  if (mem_allocated) cvode_classic::CVodeFree(cvode_mem);
  cvode_mem = nullptr;
  mem_allocated = 0;
}
