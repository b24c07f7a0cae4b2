// Construction, destruction and the component's registration with the framework.
#include "component/Halvane.h"

#include <cstdio>
#include <cstdlib>

#include "bridge/start_time.h"
#include "component/component_messages.h"
#include "component/linear_solver_table.h"
#include "properties/my_PropObj.h"
#include "properties/property_schema.h"

namespace {

// Parameter records as the property schema describes them.
IntParameter* int_record(const char* key) {
  const properties::PropertyKey& row = properties::schema_row(key);
  return new IntParameter(row.key, row.record_description, row.record_label, row.integer,
                          static_cast<int>(row.lower), static_cast<int>(row.upper));
}
DoubleParameter* double_record(const char* key) {
  const properties::PropertyKey& row = properties::schema_row(key);
  return new DoubleParameter(row.key, row.record_description, row.record_label, row.real, row.lower,
                             row.upper);
}
BoolParameter* bool_record(const char* key) {
  const properties::PropertyKey& row = properties::schema_row(key);
  return new BoolParameter(row.key, row.record_description, row.record_label, row.integer != 0);
}
StringParameter* string_record(const char* key) {
  const properties::PropertyKey& row = properties::schema_row(key);
  return new StringParameter(row.key, row.record_description, row.record_label, row.text);
}

}  // namespace

Halvane::Halvane()
    : parameters(),
      services(nullptr),
      dense_port(nullptr),
      band_port(nullptr),
      diag_port(nullptr),
      spgmr_port(nullptr),
      cvode_mem(nullptr),
      machEnv(nullptr),
      prop(nullptr),
      f_data(nullptr),
      jac_data(nullptr),
      t(0.0),
      abstol_ss(0.0),
      reltol(0.0),
      y0(nullptr),
      y(nullptr),
      abstol_v(nullptr),
      dky(nullptr),
      initialized(0),
      unusable(0),
      mem_allocated(0),
      vectors_allocated(0),
      setup_count(0) {
  // Filled by every setup; until then nobody reads them.
  f_data = new CallbackData;
  jac_data = new CallbackData;
  prop = new my_PropObj();

  // The defaults, in the order the records are made. Only each value is read.
  parameters.LinearSolver = string_record("LinearSolver");
  parameters.N = int_record("N");
  parameters.mupper = int_record("mupper");
  parameters.mlower = int_record("mlower");
  parameters.lmm = string_record("lmm");
  parameters.iter = string_record("iter");
  parameters.itol = string_record("itol");
  parameters.itask = string_record("itask");
  parameters.t0 = double_record("t0");
  parameters.reltol = double_record("reltol");
  parameters.abstol = double_record("abstol");
  parameters.optIn = bool_record("optIn");
  parameters.errfp = string_record("errfp");
  parameters.delta = double_record("delta");
  parameters.pretype = string_record("pretype");
  parameters.gs_type = string_record("gs_type");
  parameters.maxl = int_record("maxl");
  parameters.PrintStats = bool_record("PrintStats");
  parameters.UseDefaultJac = bool_record("UseDefaultJac");

  start_time = 0.0;
}

Halvane::~Halvane() {
  delete f_data;
  delete jac_data;
  delete prop;
  delete parameters.N;
  delete parameters.maxl;
  delete parameters.mupper;
  delete parameters.mlower;
  delete parameters.t0;
  delete parameters.abstol;
  delete parameters.reltol;
  delete parameters.delta;
  delete parameters.optIn;
  delete parameters.PrintStats;
  delete parameters.UseDefaultJac;
  delete parameters.errfp;
  delete parameters.LinearSolver;
  delete parameters.lmm;
  delete parameters.iter;
  delete parameters.itol;
  delete parameters.itask;
  delete parameters.pretype;
  delete parameters.gs_type;
  discard_vectors();
  discard_integrator();
  discard_parallel_environment();
}

void Halvane::setServices(neo::cca::Services* new_services) noexcept {
  if (new_services == nullptr) {
    std::printf("%s\n", component::messages::kNullServices);
    std::fflush(stdout);
    std::abort();
  }
  services = new_services;
  services->registerForRelease(static_cast<neo::cca::ComponentRelease*>(this));
  LinearSolverTable::for_each_port([&](auto row) {
    using Row = decltype(row);
    if (!Row::on_request) services->registerUsesPort(Row::port_name, Row::port_type);
  });
  // The one port part shared by CvodePort and DiagPort; drivers narrow it to CvodePort.
  services->addProvidesPort(static_cast<neo::cca::Port*>(this), "ODESolver", "CvodePort");
}

void Halvane::releaseServices(neo::cca::Services* released) noexcept {
  if (released == nullptr || released != services) std::abort();
  batch_free();
  release_problem_ports();
  leave_distribution();
  services->removeProvidesPort("ODESolver");
  services = nullptr;
}

void Halvane::f_diag(int, double, cca_vec*, cca_vec*, void*) {}

int Halvane::use_sparse_jacobian() {
  // A driver that never asks for it sees only the ports it always saw.
  sparse_port.declare(services);
  return 0;
}
