// The ODE-integration component: provides "ODESolver" (CvodePort), uses one
// problem port per linear solver, and owns its configuration records, its
// property store, the two callback records, the integrator and the vectors.
//
// Its methods, one concern per file: Halvane.cpp (construction, registration,
// release), defaults.cpp (loading the records into the store), setup.cpp,
// state_vectors.cpp, solve.cpp, events.cpp, results.cpp, reports.cpp and teardown.cpp.
// Everything that depends on the linear solver is a row of linear_solver_table.h.
#pragma once

#include <cstdio>

#include "component/adjoint_sensitivities.h"
#include "component/batch.h"
#include "component/distribution.h"
#include "component/forward_sensitivities.h"
#include "component/optional_port.h"
#include "component/optional_ports.h"
#include "integrator/cvode_classic.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "neo/Parameters.h"
#include "neo/Services.h"
#include "ports/BandPort.h"
#include "ports/CallbackData.h"
#include "ports/CvodeAdjointPort.h"
#include "ports/CvodeBatchPort.h"
#include "ports/CvodeEventPort.h"
#include "ports/CvodeJacTimesPort.h"
#include "ports/CvodeMpiPort.h"
#include "ports/CvodePort.h"
#include "ports/CvodeRootPort.h"
#include "ports/CvodeSensitivityPort.h"
#include "ports/CvodeSparsePort.h"
#include "ports/DensePort.h"
#include "ports/DiagPort.h"
#include "ports/PropObj.h"
#include "ports/SparsePort.h"
#include "ports/SpgmrPort.h"
#include "ports/linear_solver_names.h"

struct LinearSolverTable;

// One record per configurable property, named by its property key; each holds
// the default that init copies into the store.
struct ParameterRecords {
  IntParameter* N;
  IntParameter* maxl;
  IntParameter* mupper;
  IntParameter* mlower;
  DoubleParameter* t0;
  DoubleParameter* abstol;
  DoubleParameter* reltol;
  DoubleParameter* delta;
  BoolParameter* optIn;
  BoolParameter* PrintStats;
  BoolParameter* UseDefaultJac;
  StringParameter* errfp;
  StringParameter* LinearSolver;
  StringParameter* lmm;
  StringParameter* iter;
  StringParameter* itol;
  StringParameter* itask;
  StringParameter* pretype;
  StringParameter* gs_type;
};

class Halvane : public virtual neo::cca::Component,
                public virtual DiagPort,
                public virtual neo::cca::ComponentRelease,
                public virtual CvodePort,
                public virtual CvodeRootPort,
                public virtual CvodeEventPort,
                public virtual CvodeJacTimesPort,
                public virtual CvodeSparsePort,
                public virtual CvodeMpiPort,
                public virtual CvodeBatchPort,
                public virtual CvodeSensitivityPort,
                public virtual CvodeAdjointPort {
 public:
  Halvane();
  // Frees what is still allocated; prints nothing and calls no framework.
  ~Halvane() override;
  Halvane(const Halvane&) = delete;
  Halvane& operator=(const Halvane&) = delete;

  // Declares the four problem ports and provides "ODESolver". A null services
  // object aborts the process after one line on standard output.
  void setServices(neo::cca::Services* services) noexcept override;
  // Releases the problem port still held and withdraws "ODESolver". Aborts,
  // silently, on a services object other than the stored one.
  void releaseServices(neo::cca::Services* services) noexcept override;

  // CvodePort (declared in the component's own slot order).
  int setup(double* y0_values, double* abstol_values, void* f_user_data,
            void* jac_user_data) override;
  int solve(double tout) override;
  int solve(double t_start, double t_end) override;
  void free() override;
  int D_k(double t_k, int k) override;
  PropObj* get_PropObj() override;
  void get_result(double*& values, int& length) override;
  double get_result_by_index(int i) override;
  double get_max() override;
  double get_t() override;
  void get_dky(double*& values, int& length) override;
  double get_dky_by_index(int i) override;

  // CvodeMpiPort (distribution.cpp).
  int use_mpi_service() override;
  // CvodeRootPort.
  int use_root_functions() override;
  void get_root_info(int*& values, int& length) override;
  // CvodeEventPort (events.cpp).
  int set_root_directions(const int* directions, int length) override;
  int restart(double t, double* y) override;
  // CvodeJacTimesPort.
  int use_jac_times() override;
  // CvodeSparsePort.
  int use_sparse_jacobian() override;
  // CvodeBatchPort (batch.cpp).
  int use_batch_problem() override;
  int batch_setup(int cells, int N, const double* abstol, void* f_user_data) override;
  int advance(double t, double dt, double* y, BatchCellResult* results) override;
  void failed_cells(const int*& cells, int& count) override;
  int batch_threads() override;
  void batch_free() override;
  void set_first_cell(int first) override;
  // CvodeSensitivityPort (forward_sensitivities.cpp).
  int use_sensitivities(int corrector, int error_control) override;
  int set_sensitivity_parameters(const int* indices, int count) override;
  int set_initial_sensitivities(const double* values, int length) override;
  int get_num_sensitivities() override;
  void get_sensitivity(int i, double*& values, int& length) override;
  void get_sensitivity_statistics(long*& values, int& length) override;
  // CvodeAdjointPort (adjoint_sensitivities.cpp).
  int use_adjoint(int steps, double reltol_b, double abstol_b) override;
  int solve_adjoint(const double* yB_final, int length) override;
  void get_adjoint(double*& values, int& length) override;
  void get_gradient(double*& values, int& length) override;

  // solve's result when a default was rejected at load time and the component
  // is marked unusable; the integrator's own results are 0 and -1..-8.
  static constexpr int UNUSABLE = -9;

  // DiagPort: the component is never a problem; this does nothing.
  void f_diag(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) override;

 protected:
  // Copies every record's value into the store; a rejected value marks the
  // component unusable.
  void init();
  // Creates abstol_v, y0 and y with the current "N". When one of them cannot be
  // had, none is kept and vectors_allocated stays 0. New vectors start at zero.
  void allocate();
  void set_initial(double* values);
  int set_abstol(double* values);

  void PrintErrorStats();
  void PrintFinalStats();

  ParameterRecords parameters;
  neo::cca::Services* services;
  DensePort* dense_port;
  BandPort* band_port;
  DiagPort* diag_port;
  SpgmrPort* spgmr_port;
  OptionalPort<SparsePort> sparse_port{linear_solvers::Klu::port_name,
                                       linear_solvers::Klu::port_type};  // KLU's
  void* cvode_mem;
  void* machEnv;  // null, or the parallel environment of a distributed setup
  PropObj* prop;
  CallbackData* f_data;
  CallbackData* jac_data;
  double t;
  double abstol_ss;
  double reltol;
  N_Vector y0;
  N_Vector y;
  N_Vector abstol_v;
  N_Vector dky;
  int initialized;
  int unusable;
  int mem_allocated;
  int vectors_allocated;
  int setup_count;
  Distribution distribution;
  RootFinding roots;
  JacTimes jac_times;
  Batch batch;
  ForwardSensitivities sensitivities;
  AdjointSensitivities adjoint;

 private:
  friend struct LinearSolverTable;  // each row names the field that holds its port

  // The steps of setup, in order (setup.cpp).
  struct SetupSettings;
  void load_defaults_once();
  bool make_vectors();
  SetupSettings read_settings();
  template <class Row>
  int setup_with(const SetupSettings& settings, void* f_user_data, void* jac_user_data);
  template <class Row>
  void acquire_problem_port(int N, void* f_user_data, void* jac_user_data);
  void create_integrator(const SetupSettings& settings);
  // Once use_mpi_service was called: the communicator is taken from the MPI
  // service, the ranks are checked to agree on the configuration and the
  // linear solver to work on a distributed state, and machEnv spreads the
  // vectors over the ranks. False, after one line from rank 0 (every rank
  // returns false alike), when setup must refuse; `values_given` is whether
  // this rank's driver gave initial values. Collective.
  bool distribute_state(bool values_given);
  // Once the state is spread over the ranks: the lowest rank where `ok` is
  // false, or -1 when it holds on every rank (collective). Serially, 0 or -1.
  int first_failing_rank(bool ok);
  // The parallel environment, the communicator and the MPI service go back.
  void leave_distribution();
  // machEnv is freed and forgotten, after the vectors made with it.
  void discard_parallel_environment();

  // Teardown: each step may run any number of times and leaves no pointer to
  // what it freed.
  // Each problem port held goes back to the framework, once, and the callback
  // records forget it.
  void release_problem_ports();
  // Once use_root_functions was called and while "RootFinding" is set: the
  // root port is held (false, after one line, when none is connected);
  // without it, none is. A port held before goes back first.
  bool acquire_root_port();
  // Hands the held root port's functions to the integrator; false when it refuses.
  bool attach_root_functions(const CallbackData& f_record);
  // The roots found by a solve that gave this result.
  void note_roots(int result);
  void release_root_port();
  // The same for forward sensitivities, once use_sensitivities turned them
  // on: the port held, then the parameters handed to the integrator with the
  // sensitivities' vectors (false, after one line, when it refuses).
  bool acquire_sensitivity_port();
  bool attach_sensitivities(const CallbackData& f_record);
  void release_sensitivity_port();
  // The same for adjoint sensitivities, once use_adjoint turned them on: the
  // integrator keeps checkpoints from setup on.
  bool acquire_adjoint_port();
  bool attach_adjoint(const CallbackData& f_record);
  void release_adjoint_port();
  // The same for the problem's Jacobian-times-vector ("UseJacTimes"); attached
  // after the linear solver, which must be a Krylov solver.
  bool acquire_jac_times_port();
  bool attach_jac_times(const CallbackData& jac_record);
  void release_jac_times_port();
  // The port in `held`, if any, goes back to the framework and is forgotten.
  template <class Port>
  void release_problem_port(const char* port_name, Port*& held) {
    if (held == nullptr) return;
    if (services != nullptr) services->releasePort(port_name);
    held = nullptr;
  }
  // Whether the store's "constraints", if any, have N entries; false after
  // one line (events.cpp). Checked before the integrator is made, so that a
  // problem of the earlier N is not evaluated.
  bool constraints_fit(int N);
  // The store's "constraints", when it holds any, handed to the integrator;
  // false, after one line, when it refuses them.
  bool apply_constraints(int N);
  // The integrator, if any, is freed and forgotten.
  void discard_integrator();
  // y0, y and abstol_v, and dky with them, are freed and forgotten.
  void discard_vectors();
};
