// Turning the configuration in the store into a working integrator.
#include <cstdio>

#include "component/Halvane.h"
#include "component/component_messages.h"
#include "component/linear_solver_table.h"
#include "component/option_arrays.h"
#include "neo/BadCastMessage.h"

namespace {
void refuse(const char* format, int value = 0, const char* text = "") {
  std::fprintf(stderr, format, value, text);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
}  // namespace

// What setup reads from the store before it picks the linear solver, in the
// order it reads them.
struct Halvane::SetupSettings {
  double t0 = 0.0;
  int itol = 0;
  FILE* errfp = nullptr;
  bool own_jacobian = false;
  int N = 0;
  int code = 0;
  OptionArrays options;
};

int Halvane::setup(double* y0_values, double* abstol_values, void* f_user_data,
                   void* jac_user_data) {
  load_defaults_once();
  // Over ranks, this rank's refusals go into the ranks' agreement: a rank that
  // returned here alone would leave the others waiting in it.
  const bool distributed = distribution.port.declared();
  if (y0_values == nullptr && !distributed) {
    // Refused before anything changes, so an earlier setup stays as it was. A
    // size without equations has no values to give: the size is the fault.
    const int N = prop->getProp("N");
    if (N < 1) {
      refuse(component::messages::kVectorsNotCreated, N);
    } else {
      refuse(component::messages::kNullInitialValues);
    }
    return -1;
  }
  if (!distribute_state(y0_values != nullptr)) return -1;
  const int failed = first_failing_rank(make_vectors());
  if (failed >= 0) {
    if (failed == distribution.rank) {
      refuse(component::messages::kVectorsNotCreated, prop->getProp("N"));
    }
    return -1;
  }
  set_initial(y0_values);
  if (abstol_values != nullptr) set_abstol(abstol_values);

  const SetupSettings settings = read_settings();
  int result = -1;
  const bool known = LinearSolverTable::with_code(settings.code, [&](auto row) {
    result = setup_with<decltype(row)>(settings, f_user_data, jac_user_data);
  });
  if (!known) {
    // No port would give f: the integrator would integrate garbage and call it
    // success. Refuse, and leave no integrator of an earlier setup behind.
    discard_integrator();
    refuse(component::messages::kUnknownLinearSolver, settings.code,
           LinearSolverTable::codes_and_words().c_str());
    return -1;
  }
  // A rank whose linear solver could not be had returns -1 with every other.
  if (first_failing_rank(result == 0) >= 0) {
    discard_integrator();
    return -1;
  }
  return result;
}

void Halvane::load_defaults_once() {
  if (!initialized && setup_count == 0) init();
  // After a free the store still holds the values in force: they count as
  // loaded again, without a reload that would overwrite the driver's settings.
  initialized = 1;
}

bool Halvane::make_vectors() {
  // Vectors of another length than "N" would be overrun by set_initial: make
  // them anew, and let go of the integrator made with them.
  if (vectors_allocated && cvode_classic::N_VLength(y0) != static_cast<long>(prop->getProp("N"))) {
    discard_integrator();
    discard_vectors();
  }
  if (!vectors_allocated) allocate();
  ++setup_count;
  return vectors_allocated != 0;
}

Halvane::SetupSettings Halvane::read_settings() {
  SetupSettings settings;
  prop->getProp("t0", settings.t0);
  settings.itol = prop->getProp("itol");
  prop->getProp("errfp", settings.errfp);
  settings.own_jacobian = prop->getProp("UseDefaultJac") == 0;
  settings.N = prop->getProp("N");
  settings.code = prop->getProp("LinearSolver");
  prop->getProp("reltol", reltol);
  settings.options = option_arrays(*prop);
  return settings;
}

template <class Row>
int Halvane::setup_with(const SetupSettings& settings, void* f_user_data, void* jac_user_data) {
  if (!Row::declared(*this)) {
    discard_integrator();
    refuse(component::messages::kSparsePortNotDeclared, Row::code, Row::word);
    return -1;
  }
  // Over ranks, a port missing on one rank stops every rank here, before the
  // integrator's creation, which all of them make together; so do
  // constraints that no longer fit N.
  const bool ports_held = constraints_fit(settings.N) && acquire_root_port() &&
                          acquire_jac_times_port() && acquire_sensitivity_port() &&
                          acquire_adjoint_port();
  if (first_failing_rank(ports_held) >= 0) {
    discard_integrator();
    return -1;
  }
  acquire_problem_port<Row>(settings.N, f_user_data, jac_user_data);
  discard_integrator();
  create_integrator(settings);
  // The integrator has taken its copy of the initial values; until the next
  // setup writes them again, their memory is given back.
  cvode_classic::N_VDiscard(y0);
  if (cvode_mem == nullptr) return -1;

  // A rejected setting is the integrator's to report, at the first solve. A
  // linear solver that memory could not be had for would leave an integrator
  // that cannot step: refuse it now, as for an integrator that cannot be made.
  const int attached = Row::attach(*prop, cvode_mem, settings.own_jacobian, jac_data);
  // For a row on request, bad input refuses too: there is no old behaviour to keep.
  const bool refused = attached == cvode_classic::LMEM_FAIL ||
                       (Row::on_request && attached != cvode_classic::LIN_SUCCESS);
  if (refused || !attach_root_functions(*f_data) || !attach_jac_times(*jac_data) ||
      !apply_constraints(settings.N) || !attach_sensitivities(*f_data) ||
      !attach_adjoint(*f_data)) {
    discard_integrator();
    return -1;
  }
  return 0;
}

template <class Row>
void Halvane::acquire_problem_port(int N, void* f_user_data, void* jac_user_data) {
  // Every getPort is matched by one releasePort: an earlier acquisition under
  // the same name goes back first.
  typename Row::Port*& held = Row::held(*this);
  release_problem_port(Row::port_name, held);
  neo::cca::Port* port = services != nullptr ? services->getPort(Row::port_name) : nullptr;
  // A port of another type narrows to null, as does a missing one; the cast
  // check never returns on null.
  held = port != nullptr ? dynamic_cast<typename Row::Port*>(port) : nullptr;
  jcpp::BadCastMessage::checkDynamicCast(held, __FILE__, __LINE__);

  // The records hold the port narrowed to the row's interface: the bridge
  // casts it back by the same row.
  f_data->port = jac_data->port = held;
  f_data->user_data = f_user_data;
  jac_data->user_data = jac_user_data;
  f_data->N = jac_data->N = N;
  f_data->linear_solver = jac_data->linear_solver = Row::code;
}

void Halvane::create_integrator(const SetupSettings& settings) {
  // The integrator keeps these addresses until it is freed: all are fields of
  // the component or of its store.
  void* abstol_arg = abstol_v;
  if (settings.itol == 0) {
    prop->getProp("abstol", abstol_ss);
    abstol_arg = &abstol_ss;
  }
  const int optIn = prop->getProp("optIn");
  const int iter = prop->getProp("iter");
  const int lmm = prop->getProp("lmm");
  // f is evaluated once in here, through the port: the records must be ready.
  cvode_mem = cvode_classic::CVodeMalloc(
      settings.N, my_f, settings.t0, y0, lmm, iter, settings.itol, &reltol, abstol_arg, f_data,
      settings.errfp, optIn, settings.options.iopt, settings.options.ropt, machEnv);
  mem_allocated = cvode_mem != nullptr;
}
