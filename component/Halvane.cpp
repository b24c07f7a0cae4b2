// Construction, destruction and the component's registration with the framework.
#include "component/Halvane.h"

#include <cstdio>
#include <cstdlib>

#include "component/component_messages.h"
#include "component/linear_solver_table.h"
#include "component/start_time.h"
#include "properties/my_PropObj.h"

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
  parameters.LinearSolver =
      new StringParameter("LinearSolver", "Linear Solver Type", "type", "DENSE");
  parameters.N = new IntParameter("N", "No. Eq", "NEQ", 9, 1, 300000000);
  parameters.mupper = new IntParameter("mupper", "BANDED mupper", "upper", 1, 1, 300000000);
  parameters.mlower = new IntParameter("mlower", "BANDED mlower", "lower", 1, 1, 300000000);
  parameters.lmm = new StringParameter("lmm", "Linear Multistep Method", "LMM", "BDF");
  parameters.iter = new StringParameter("iter", "Type of Iteration", "ITER", "NEWTON");
  parameters.itol = new StringParameter("itol", "Type of Tolerances", "ITOL", "SV");
  parameters.itask = new StringParameter("itask", "Job of the Solver", "ITASK", "NORMAL");
  parameters.t0 = new DoubleParameter("t0", "Initial t value", "T0", 0.0, 0.0, 1073741000.0);
  parameters.reltol = new DoubleParameter("reltol", "Relative Tol.", "RTOL", 1e-8, 0.0, 1e25);
  parameters.abstol = new DoubleParameter("abstol", "Absolute Tol.", "ATOL", 1e-20, 0.0, 1e25);
  parameters.optIn = new BoolParameter("optIn", "Flag for optional inputs", "OPTIN", true);
  parameters.errfp = new StringParameter("errfp", "Error File", "Errfp", "");
  parameters.delta = new DoubleParameter("delta", "Tol. factor", "dt", 0.0, 0.0, 1.0);
  parameters.pretype = new StringParameter("pretype", "Type of Preconditioning", "PRETYPE", "NONE");
  parameters.gs_type = new StringParameter("gs_type", "GS Type", "GS_TYPE", "CLASSICAL_GS");
  parameters.maxl = new IntParameter("maxl", "Max Krylov dim.", "MAXL", 0, 0,
                                     LinearSolverTable::Spgmr::max_krylov_dimension);
  parameters.PrintStats = new BoolParameter("PrintStats", "Print Final Stats", "print", true);
  parameters.UseDefaultJac =
      new BoolParameter("UseDefaultJac", "Do you want to use the default Jac?", "useDJ", true);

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
    if (!OnRequest<Row>::value) services->registerUsesPort(Row::port_name, Row::port_type);
  });
  // The one port part shared by CvodePort and DiagPort; drivers narrow it to CvodePort.
  services->addProvidesPort(static_cast<neo::cca::Port*>(this), "ODESolver", "CvodePort");
}

void Halvane::releaseServices(neo::cca::Services* released) noexcept {
  if (released == nullptr || released != services) std::abort();
  release_problem_ports();
  leave_distribution();
  services->removeProvidesPort("ODESolver");
  services = nullptr;
}

void Halvane::f_diag(int, double, cca_vec*, cca_vec*, void*) {}

int Halvane::use_sparse_jacobian() {
  // A driver that never asks for it sees only the ports it always saw.
  if (!sparse_port_declared && services != nullptr) {
    services->registerUsesPort(LinearSolverTable::Klu::port_name,
                               LinearSolverTable::Klu::port_type);
    sparse_port_declared = true;
  }
  return 0;
}
