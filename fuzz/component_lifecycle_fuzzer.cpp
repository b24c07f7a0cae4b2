// Drives one solver component through arbitrary sequences of its life cycle,
// as a driver and a framework would: get_PropObj and property setters; setup
// with arbitrary N (sometimes thousands), codes, tolerances and sizes (maxl and
// the half-bandwidths up to the ends of int); both solves; D_k with arbitrary
// t and k; the getters; free; and at the end releaseServices and destruction.
// The problem component behind the four problem ports can be made to produce
// NaN, throw, or fail its preconditioner calls; a setup can be made to run out
// of memory at any of its allocations, and requests above an allocation
// limit fail as they do when memory has run out.
// Root finding, the problem's own Jacobian-times-vector and KLU's sparse port
// may be turned on, the integration restarted from any state at any time and
// the root functions given any directions, the root functions made to give NaN, fail or throw, the
// product made to throw, and the sparse pattern made wrong: when it is given
// (more entries written than counted among them), or by the Jacobian call
// after it was put in place; that call may throw too.
//
// Checked after every call and sequence:
//  - every result lies in its documented set (setup 0 or -1; solve 0, 1 at a
//    stop time, 2 at a root, -1..-8, -9 or -10 after a root-function failure;
//    D_k 0 or -1..-4; restart 0, -1, -2 or -9; set_root_directions 0 or -1),
//    and only the problem's own exception passes out;
//  - after free and a fresh setup, the solver integrates a known problem
//    correctly;
//  - once releaseServices has run, every getPort was matched by exactly one
//    releasePort, and the framework recorded no error;
//  - no descriptor outlives the component;
//  - no crash, sanitizer report or leak (the fuzzer's own checks).
// Breaches of the framework contract, which end the process by design (null
// or foreign services, a problem port left unconnected), are not generated;
// nor is any call after releaseServices, which leaves the component without
// services.
// Error-file names always lie inside a scratch directory this target makes.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "component/exports.h"
#include "faulty_decay_problem.h"
#include "framework/InstanceServices.h"
#include "integrator/fault_injection.h"
#include "invariant_failure.h"
#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "open_descriptors.h"
#include "ports/AdjointPort.h"
#include "ports/CvodeAdjointPort.h"
#include "ports/CvodeEventPort.h"
#include "ports/CvodeJacTimesPort.h"
#include "ports/CvodePort.h"
#include "ports/CvodeRootPort.h"
#include "ports/CvodeSensitivityPort.h"
#include "ports/CvodeSparsePort.h"
#include "ports/JacTimesPort.h"
#include "ports/RootPort.h"
#include "ports/SensitivityPort.h"
#include "ports/SparsePort.h"
#include "ports/linear_solver_names.h"
#include "schema_tables.h"
#include "scratch_directory.h"

namespace {

using cvode_classic::fault_injection::fail_allocation_after;
using halvane_fuzz::invariant_broken;
using halvane_fuzz::trace;
using reliability::Fault;
using reliability::FaultyDecayProblem;
using reliability::ProblemFault;

const char* const problem_ports[] = {"DenseJacobian", "Band", "Diag", "Spgmr"};
// Declared only once a driver asks for them; checked at release all the same.
const char* const optional_ports[] = {"RootFunctions", "JacTimes", "Sparse"};

// Root functions of the decay problem, g_i = y_i - 0.5, that can be made to
// give NaN, fail or throw after a number of calls; and its exact J v.
// Also the decay problem's diagonal Jacobian for KLU, its pattern made wrong
// on request.
struct EventProblem : public virtual RootPort,
                      public virtual JacTimesPort,
                      public virtual SparsePort,
                      public virtual SensitivityPort,
                      public virtual AdjointPort {
  // 0 good, 1 a column outside, 2 more entries than declared (and written),
  // 3 nnz 0; in the Jacobian call: 4 the second row start set to the last, 5
  // the last past nnz, 6 a column changed, 7 an exception.
  int bad_pattern = 0;
  bool jtimes_throws = false;
  void f_sparse(int N, double, cca_vec* y, cca_vec* ydot, void*) override {
    for (int i = 0; i < N; ++i)
      ydot->get_data()[i] = -FaultyDecayProblem::rate(i) * y->get_data()[i];
  }
  long Sparse_nnz(int N) override { return bad_pattern == 3 ? 0 : N; }
  void Sparse_pattern(int N, long nnz, long* row_starts, long* columns) override {
    for (int i = 0; i <= N; ++i) row_starts[i] = i;
    for (long k = 0; k < nnz; ++k) columns[k] = k;
    if (bad_pattern == 1) columns[nnz - 1] = N;
    if (bad_pattern == 2) {
      row_starts[N] = nnz + 1;
      columns[nnz] = N - 1;
    }
  }
  void Sparse_Jac(int N, SUNMatrix J, double, cca_vec*, cca_vec*, cca_vec*, void*) override {
    for (int i = 0; i < N; ++i) SM_DATA_S(J)[i] = -FaultyDecayProblem::rate(i);
    sunindextype* rows = SM_INDEXPTRS_S(J);
    if (bad_pattern == 4) rows[1] = rows[N];
    if (bad_pattern == 5) rows[N] = SM_NNZ_S(J) + 100;
    if (bad_pattern == 6) SM_INDEXVALS_S(J)[0] = N - 1;
    if (bad_pattern == 7) throw ProblemFault();
  }
  enum class Fault { none, nan, fail, raise };
  Fault fault = Fault::none;
  int after = 0;
  int functions = 2;
  int nrtfn() override { return functions; }
  int g(int N, double, cca_vec* y, cca_vec* gout, void*) override {
    const double* in = y->get_data();
    double* out = gout->get_data();
    for (int i = 0; i < gout->get_size(); ++i) out[i] = (i < N ? in[i] : 0.0) - 0.5;
    if (fault == Fault::none || after-- > 0) return 0;
    if (fault == Fault::nan && gout->get_size() > 0) out[0] = std::nan("");
    if (fault == Fault::fail) return 1;
    if (fault == Fault::raise) throw ProblemFault();
    return 0;
  }
  int Jtimes(int N, cca_vec* v, cca_vec* Jv, double, cca_vec*, cca_vec*, void*, cca_vec*) override {
    if (jtimes_throws) throw ProblemFault();
    for (int i = 0; i < N; ++i) Jv->get_data()[i] = -FaultyDecayProblem::rate(i) * v->get_data()[i];
    return 0;
  }
  // Parameters that f does not read: every sensitivity stays what it starts
  // from, times the decay. Their count may be wrong (0 or -1), their
  // right-hand sides may throw.
  double p[3] = {1.0, 2.0, 3.0};
  int parameters = 2;
  bool own_sens_rhs = true;
  bool sens_throws = false;
  int num_params() override { return parameters; }
  const char* param_name(int j) override { return j >= 0 && j < 3 ? "p" : nullptr; }
  double* params() override { return p; }
  const double* param_scales() override { return nullptr; }
  bool has_sens_rhs() override { return own_sens_rhs; }
  int sens_rhs(int N, int Ns, double, cca_vec* y, cca_vec* ydot, cca_vec** yS, cca_vec** ySdot,
               const int* plist, void*) override {
    if (sens_throws) throw ProblemFault();
    if (y->get_size() != N || ydot->get_size() != N) invariant_broken("sens_rhs view size", "");
    for (int i = 0; i < Ns; ++i) {
      if (plist[i] < 0 || plist[i] >= parameters) invariant_broken("sens_rhs plist", "");
      if (yS[i]->get_size() != N || ySdot[i]->get_size() != N)
        invariant_broken("sens_rhs view size", std::to_string(i));
      for (int k = 0; k < N; ++k)
        ySdot[i]->get_data()[k] = -FaultyDecayProblem::rate(k) * yS[i]->get_data()[k];
    }
    return 0;
  }
  int gradients = 2;
  int num_gradients() override { return gradients; }
  int adjoint_rhs(int N, double, cca_vec* y, cca_vec* yB, cca_vec* yBdot, void*) override {
    if (sens_throws) throw ProblemFault();
    if (y->get_size() != N || yB->get_size() != N || yBdot->get_size() != N)
      invariant_broken("adjoint view size", "");
    for (int k = 0; k < N; ++k)
      yBdot->get_data()[k] = FaultyDecayProblem::rate(k) * yB->get_data()[k];
    return 0;
  }
  int gradient_integrand(int N, int Ng, double, cca_vec* y, cca_vec* yB, cca_vec* qBdot,
                         void*) override {
    if (y->get_size() != N || yB->get_size() != N || qBdot->get_size() != Ng)
      invariant_broken("gradient view size", "");
    for (int k = 0; k < Ng; ++k) qBdot->get_data()[k] = 0.0;
    return 0;
  }
};
// What a call gave when the problem's exception passed out of it.
constexpr int threw = 100;

// Bounds that keep one input fast: few calls, small systems, few steps per call.
constexpr int max_calls = 48;
constexpr int max_equations = 64;
constexpr long max_steps = 2000;
// Sometimes a larger system instead: 128 or 256 equations, or 4096, whose
// dense matrix (128 MiB) lies beyond the allocation limit below, so that such
// a setup fails inside SUNDIALS as when memory runs out (and no dense
// factorisation takes long); any Krylov dimension up to the largest int
// meets it (bounded by N, at most 4097 vectors of 32 KiB).
constexpr int largest_equations = 1 << 12;
// How many allocations of a setup the fault-injection hook may let pass
// before it fails one: more than any setup makes.
constexpr int allocation_budget = 40;

using properties::ValueType;
const std::vector<std::string> code_keys = halvane_fuzz::schema_keys({ValueType::Word});
const std::vector<std::string> words = halvane_fuzz::schema_words({"", "dense", "BDF ", "x"});
// Codes stored directly bypass the words, as a driver may do.
const std::vector<std::string> int_keys =
    halvane_fuzz::schema_keys({ValueType::Integer, ValueType::Flag, ValueType::Word});
const std::vector<std::string> real_keys = halvane_fuzz::schema_keys({ValueType::Real});

class Sequence {
 public:
  Sequence(const uint8_t* data, size_t size) : input(data, size), services("solver") {
    component = create_Halvane();
    component->setServices(&services);
    for (const char* name : problem_ports) services.connect(name, problem_port());
    solver = dynamic_cast<CvodePort*>(services.providedPort("ODESolver"));
    if (!solver) invariant_broken("no ODESolver port", "setServices");
  }

  ~Sequence() { halvane_fuzz::clear_scratch_directory(); }

  void run() {
    for (int call = 0; call < max_calls && input.remaining_bytes() > 0; ++call) {
      step();
      check_problem_saw_nothing_wrong();
    }
    integrate_known_problem();
    check_problem_saw_nothing_wrong();
    if (input.ConsumeBool()) solver->free();
    release_and_check_ports();
    delete component;  // frees whatever is still allocated
  }

 private:
  void check_problem_saw_nothing_wrong() {
    if (!problem.complaints.empty()) invariant_broken("problem port", problem.complaints.front());
  }

  neo::cca::Port* problem_port() { return static_cast<DensePort*>(&problem); }

  double real() {
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        return std::nan("");
      case 1:
        return input.ConsumeBool() ? INFINITY : -INFINITY;
      case 2:
        return -input.ConsumeIntegralInRange<int>(0, 3);
      case 3:
        return std::ldexp(input.ConsumeBool() ? 1.0 : -1.0,
                          input.ConsumeIntegralInRange<int>(-80, 1023));
      default:
        return input.ConsumeFloatingPointInRange<double>(-1.0e3, 1.0e3);
    }
  }
  int small_int(int lo, int hi) { return input.ConsumeIntegralInRange<int>(lo, hi); }
  // Small values mostly; else the ends of int, the top of the "maxl" record's
  // range and just above it, or (with `powers`) a power of two.
  int wide_int(bool powers) {
    switch (small_int(0, 7)) {
      case 0:
        return INT_MAX;
      case 1:
        return INT_MIN;
      case 2:
        return 300000000 + small_int(0, 1);
      case 3:
        return powers ? 1 << small_int(6, 30) : small_int(-3, 70);
      default:
        return small_int(-3, 70);
    }
  }
  const std::string& pick(const std::vector<std::string>& table) {
    return table[input.ConsumeIntegralInRange<size_t>(0, table.size() - 1)];
  }

  PropObj* store() {
    if (!prop) {
      prop = solver->get_PropObj();
      if (!prop) invariant_broken("get_PropObj gave null", "");
    }
    return prop;
  }

  void set_property() {
    PropObj* p = store();
    switch (small_int(0, 5)) {
      case 0: {
        std::string key = pick(code_keys);
        const std::string& word = pick(words);
        trace("setProp(\"%s\", \"%s\")", key.c_str(), word.c_str());
        int result = p->setProp(key, word);
        if (result < -2 || result > 8) invariant_broken("code out of range", key);
        break;
      }
      case 1: {
        std::string key = pick(int_keys);
        int value = small_int(-3, 70);
        if (key == "N") {
          static const int larger[] = {128, 256, largest_equations};
          value = input.ConsumeBool() ? small_int(-2, max_equations) : larger[small_int(0, 2)];
        } else if (key == "maxl" || key == "mupper" || key == "mlower") {
          // Half-bandwidths stay small or beyond any N: a band of thousands
          // would only make the factorisation slow.
          value = wide_int(key == "maxl");
        }
        trace("setProp(\"%s\", %d)", key.c_str(), value);
        if (p->setProp(key, value) != value) invariant_broken("integer setter", key);
        break;
      }
      case 2: {
        std::string key = pick(real_keys);
        double value = real();
        trace("setProp(\"%s\", %.17g)", key.c_str(), value);
        if (p->setProp(key, value) != 0) invariant_broken("real setter", key);
        break;
      }
      case 3: {
        const char* index =
            small_int(0, 2) == 0 ? "MAXORD" : (input.ConsumeBool() ? "MXSTEP" : "MXHNIL");
        long value = input.ConsumeIntegralInRange<long>(-3, max_steps);
        // The order and the warning count cost nothing, whatever their size.
        if (index[1] != 'X' || index[2] == 'H') {
          if (small_int(0, 3) == 0) value = input.ConsumeBool() ? LONG_MAX : LONG_MIN;
        }
        trace("setProp(\"iopt\", \"%s\", %ldL)", index, value);
        if (p->setProp("iopt", index, value) != 0) invariant_broken("iopt setter", index);
        break;
      }
      case 4: {
        const char* index = small_int(0, 2) == 0 ? "H0" : (input.ConsumeBool() ? "HMAX" : "HMIN");
        double value = real();
        trace("setProp(\"ropt\", \"%s\", %.17g)", index, value);
        if (p->setProp("ropt", index, value) != 0) invariant_broken("ropt setter", index);
        break;
      }
      default:
        set_error_file(p);
        break;
    }
  }

  // An error-file name inside the scratch directory; the component closes
  // the files it opened.
  void set_error_file(PropObj* p) {
    const std::string& dir = halvane_fuzz::scratch_directory();
    std::string name;
    switch (small_int(0, 2)) {
      case 0:
        name = "";
        break;
      case 1:
        name = dir + "/errors" + std::to_string(small_int(0, 3));
        break;
      default:
        name = dir + "/missing/errors";
        break;
    }
    trace("setProp(\"errfp\", \"%s\")", name.c_str());
    if (p->setProp("errfp", name) != 0) invariant_broken("errfp setter", name);
    FILE* f = nullptr;
    if (p->getProp("errfp", f) != 0) invariant_broken("errfp getter", name);
  }

  void arm_faults() {
    auto fault = [&] { return static_cast<Fault>(small_int(0, 2)); };
    switch (small_int(0, 4)) {
      case 0:
        problem.rhs = {fault(), small_int(0, 40)};
        break;
      case 1:
        problem.jacobian = {fault(), small_int(0, 5)};
        break;
      case 2:
        problem.precond = {small_int(-2, 2), input.ConsumeBool(), small_int(0, 5)};
        break;
      case 3:
        problem.psolve = {small_int(-2, 2), input.ConsumeBool(), small_int(0, 20)};
        break;
      default:
        problem.heal();
        break;
    }
    trace(
        "faults: rhs %d after %d, jacobian %d after %d, precond %d%s after %d, psolve %d%s after "
        "%d",
        static_cast<int>(problem.rhs.kind), problem.rhs.after,
        static_cast<int>(problem.jacobian.kind), problem.jacobian.after, problem.precond.result,
        problem.precond.exception ? " throws" : "", problem.precond.after, problem.psolve.result,
        problem.psolve.exception ? " throws" : "", problem.psolve.after);
  }

  // setup with the N the store holds now; returns its result, or `threw`
  // when the problem's exception passed out of it.
  int setup(bool with_tolerances) {
    // setup reads as many values as "N" holds when it runs, which is not
    // always what the store said before: a setup that follows a free before
    // any setup loads the defaults (N 9) again. The arrays cover every N.
    const int n = store()->getProp("N");
    const size_t length = n > max_equations ? static_cast<size_t>(n) : max_equations;
    std::vector<double> y0(length, 1.0), abstol(length);
    for (int i = 0; i < n && i < max_equations; ++i) y0[i] = input.ConsumeBool() ? 1.0 : real();
    const double tolerance = input.ConsumeBool() ? 1.0e-8 : real();
    for (double& v : abstol) v = tolerance;
    std::string values;
    for (int i = 0; i < n && i < max_equations; ++i)
      values += (i ? ", " : "") + std::to_string(y0[i]);
    trace("setup(y0 = {%s}, %s, tolerance %.17g) with N %d, allocation %d fails", values.c_str(),
          with_tolerances ? "abstol" : "null", tolerance, n, failing_allocation);
    int result = threw;
    fail_allocation_after(failing_allocation);
    try {
      result =
          solver->setup(y0.data(), with_tolerances ? abstol.data() : nullptr, &f_data, &jac_data);
      if (result != 0 && result != -1) invariant_broken("setup result", std::to_string(result));
    } catch (const ProblemFault&) {
    }
    fail_allocation_after(-1);
    failing_allocation = -1;
    trace("  -> %d", result);
    return result;
  }

  void check_solve(int result) {
    trace("  -> %d", result);
    if (result != 0 && result != 1 && result != 2 && result != -9 && result != -10 &&
        (result < -8 || result > -1))
      invariant_broken("solve result", std::to_string(result));
  }

  // Root finding or the product on, their ports connected, the root
  // functions' faults armed.
  void use_optional_ports() {
    switch (small_int(0, 9)) {
      case 6: {
        const int corrector = small_int(-1, 3), control = small_int(-1, 2);
        trace("use_sensitivities(%d, %d)", corrector, control);
        const int used =
            dynamic_cast<CvodeSensitivityPort*>(solver)->use_sensitivities(corrector, control);
        const bool legal = corrector >= 0 && corrector <= 2 && control >= 0 && control <= 1;
        if (used != (legal ? 0 : -1)) invariant_broken("use_sensitivities", std::to_string(used));
        if (used == 0 && corrector != 0)
          services.connect("Sensitivities", static_cast<SensitivityPort*>(&events));
        events.parameters = small_int(-1, 3);
        events.own_sens_rhs = small_int(0, 1) == 1;
        events.sens_throws = small_int(0, 7) == 0;
        if (small_int(0, 1) == 1) {
          const int chosen[2] = {small_int(-1, 3), small_int(0, 2)};
          dynamic_cast<CvodeSensitivityPort*>(solver)->set_sensitivity_parameters(chosen, 2);
        }
        trace("parameters %d, own rhs %d, throws %d", events.parameters,
              events.own_sens_rhs ? 1 : 0, events.sens_throws ? 1 : 0);
        break;
      }
      case 7: {
        auto* sens = dynamic_cast<CvodeSensitivityPort*>(solver);
        const int i = small_int(-1, 3);
        double* values = nullptr;
        int length = -1;
        sens->get_sensitivity(i, values, length);
        long* counters = nullptr;
        int count = -1;
        sens->get_sensitivity_statistics(counters, count);
        trace("get_sensitivity(%d) -> %d, statistics -> %d", i, length, count);
        if ((values == nullptr) != (length == 0) || length < 0)
          invariant_broken("sensitivity storage and length disagree", std::to_string(length));
        if ((counters == nullptr) != (count == 0) ||
            (count != 0 && count != kSensitivityStatistics))
          invariant_broken("sensitivity statistics", std::to_string(count));
        if (i >= sens->get_num_sensitivities() && values != nullptr)
          invariant_broken("sensitivity outside", std::to_string(i));
        break;
      }
      case 8: {
        const int steps = small_int(-1, 20);
        trace("use_adjoint(%d)", steps);
        auto* adjoint = dynamic_cast<CvodeAdjointPort*>(solver);
        if (adjoint->use_adjoint(steps, 1e-6, 1e-8) != (steps >= 0 ? 0 : -1))
          invariant_broken("use_adjoint", std::to_string(steps));
        if (steps > 0) services.connect("Adjoint", static_cast<AdjointPort*>(&events));
        events.gradients = small_int(0, 3);
        break;
      }
      case 9: {
        auto* adjoint = dynamic_cast<CvodeAdjointPort*>(solver);
        trace("solve_adjoint()");
        int result = threw;
        try {
          result = adjoint->solve_adjoint(nullptr, 0);
        } catch (const ProblemFault&) {
        }
        trace("  -> %d", result);
        if (result != threw && (result < -8 || result > 0))
          invariant_broken("solve_adjoint result", std::to_string(result));
        double* g = nullptr;
        int length = -1;
        adjoint->get_gradient(g, length);
        if ((g == nullptr) != (length == 0) || (result != 0 && g != nullptr))
          invariant_broken("gradient storage", std::to_string(length));
        break;
      }
      case 4:
        trace("use_sparse_jacobian()");
        if (dynamic_cast<CvodeSparsePort*>(solver)->use_sparse_jacobian() != 0)
          invariant_broken("use_sparse_jacobian", "");
        services.connect("Sparse", static_cast<SparsePort*>(&events));
        break;
      case 5:
        events.bad_pattern = small_int(0, 7);
        events.jtimes_throws = small_int(0, 3) == 0;
        trace("sparse pattern fault %d, product throws %d", events.bad_pattern,
              events.jtimes_throws ? 1 : 0);
        break;
      case 0:
        trace("use_root_functions()");
        if (dynamic_cast<CvodeRootPort*>(solver)->use_root_functions() != 0)
          invariant_broken("use_root_functions", "");
        services.connect("RootFunctions", static_cast<RootPort*>(&events));
        break;
      case 1:
        trace("use_jac_times()");
        if (dynamic_cast<CvodeJacTimesPort*>(solver)->use_jac_times() != 0)
          invariant_broken("use_jac_times", "");
        services.connect("JacTimes", static_cast<JacTimesPort*>(&events));
        break;
      case 2:
        events.fault = static_cast<EventProblem::Fault>(small_int(0, 3));
        events.after = small_int(0, 30);
        events.functions = small_int(-1, 3);
        trace("root functions: %d, fault %d after %d", events.functions,
              static_cast<int>(events.fault), events.after);
        break;
      default: {
        int* found = nullptr;
        int length = -1;
        dynamic_cast<CvodeRootPort*>(solver)->get_root_info(found, length);
        trace("get_root_info -> %d", length);
        if ((found == nullptr) != (length == 0) || length < 0 || length > 3)
          invariant_broken("root info storage and length disagree", std::to_string(length));
        for (int i = 0; i < length; ++i) {
          if (found[i] < -1 || found[i] > 1) invariant_broken("root direction", std::to_string(i));
        }
        break;
      }
    }
  }

  void step() {
    switch (small_int(0, 15)) {
      case 0:
        trace("get_PropObj()");
        prop = nullptr;
        store();
        break;
      case 1:
      case 2:
      case 3:
        set_property();
        break;
      case 4:
        arm_faults();
        break;
      case 5:
        (void)setup(input.ConsumeBool());
        break;
      case 6: {
        double tout = real();
        trace("solve(%.17g)", tout);
        try {
          check_solve(solver->solve(tout));
        } catch (const ProblemFault&) {
          trace("  -> threw");
        }
        break;
      }
      case 7: {
        double t_start = real();
        double t_end = real();
        trace("solve(%.17g, %.17g)", t_start, t_end);
        try {
          check_solve(solver->solve(t_start, t_end));
        } catch (const ProblemFault&) {
          trace("  -> threw");
        }
        break;
      }
      case 8: {
        double t = real();
        int k = small_int(-2, 14);
        int result = solver->D_k(t, k);
        trace("D_k(%.17g, %d) -> %d", t, k, result);
        if (result > 0 || result < -4) invariant_broken("D_k result", std::to_string(result));
        break;
      }
      case 9:
        trace("getters");
        read_results();
        break;
      case 10:
        trace("free()");
        solver->free();
        break;
      case 11:
        // The next setup runs out of memory at one of its allocations.
        failing_allocation = small_int(0, allocation_budget);
        break;
      case 12:
        use_optional_ports();
        break;
      case 13: {
        // Going on from a state of the driver's, at any time and any t.
        double* values = nullptr;
        int length = 0;
        solver->get_result(values, length);
        std::vector<double> state(static_cast<size_t>(length));
        for (double& value : state) value = real();
        const double t = real();
        trace("restart(%.17g, %d values)", t, length);
        try {
          const int result = dynamic_cast<CvodeEventPort&>(*solver).restart(
              t, state.empty() ? nullptr : state.data());
          if (result != 0 && result != -1 && result != -2 && result != -9)
            invariant_broken("restart result", std::to_string(result));
        } catch (const ProblemFault&) {
          trace("  -> threw");
        }
        break;
      }
      case 14: {
        const int length = small_int(-1, 4);
        std::vector<int> directions(static_cast<size_t>(std::max(length, 0)));
        for (int& direction : directions) direction = small_int(-2, 2);
        trace("set_root_directions(%d values)", length);
        const int result = dynamic_cast<CvodeEventPort&>(*solver).set_root_directions(
            directions.empty() ? nullptr : directions.data(), length);
        if (result != 0 && result != -1)
          invariant_broken("set_root_directions result", std::to_string(result));
        break;
      }
      default: {
        // A driver may write through the solution it was handed.
        double* values = nullptr;
        int length = 0;
        solver->get_result(values, length);
        trace("writing %d values through get_result", length);
        for (int i = 0; i < length; ++i) values[i] = real();
        break;
      }
    }
  }

  // A getter may be called at any time: with no vector it hands out null and
  // 0, and an element outside the vector reads as NaN.
  void check_vector(const char* what, double* values, int length,
                    double (CvodePort::*element)(int)) {
    if ((values == nullptr) != (length == 0) || length < 0 || length > largest_equations)
      invariant_broken(std::string(what) + " storage and length disagree", std::to_string(length));
    for (int i = 0; i < length; ++i) {
      double v = (solver->*element)(i);
      if (!(v == values[i] || (std::isnan(v) && std::isnan(values[i]))))
        invariant_broken(std::string(what) + " element differs from the storage",
                         std::to_string(i));
    }
    int outside = input.ConsumeBool() ? length + small_int(0, 3) : -small_int(1, 3);
    if (!std::isnan((solver->*element)(outside)))
      invariant_broken(std::string(what) + " element outside the vector", std::to_string(outside));
  }

  void read_results() {
    (void)solver->get_t();
    double* values = nullptr;
    int length = -1;
    solver->get_result(values, length);
    check_vector("solution", values, length, &CvodePort::get_result_by_index);
    double largest = length > 0 ? 0.0 : std::nan("");
    for (int i = 0; i < length; ++i) largest = std::fmax(largest, std::fabs(values[i]));
    double max = solver->get_max();
    bool any_nan = false;
    for (int i = 0; i < length; ++i) any_nan = any_nan || std::isnan(values[i]);
    if (!any_nan && !(max == largest || (std::isnan(max) && std::isnan(largest))))
      invariant_broken("get_max", std::to_string(max));
    values = nullptr;
    length = -1;
    solver->get_dky(values, length);
    check_vector("derivative", values, length, &CvodePort::get_dky_by_index);
  }

  // free, then a known configuration and a healthy problem: a fresh setup
  // must integrate y_i' = -rate(i) y_i to t = 1 correctly with each linear solver.
  void integrate_known_problem() {
    trace("free(), then the known problem");
    solver->free();
    prop = nullptr;
    PropObj* p = store();
    const int n = 4;
    // Every solver whose port is always declared; KLU's is fuzzed apart.
    static const std::vector<const char*> solvers =
        linear_solvers::Rows::words_where([](auto row) { return !decltype(row)::on_request; });
    static const std::vector<const char*> krylov_solvers = linear_solvers::Rows::words_where(
        [](auto row) { return linear_solvers::is_krylov<decltype(row)>; });
    const char* linear_solver = solvers[small_int(0, static_cast<int>(solvers.size()) - 1)];
    p->setProp("N", n);
    p->setProp("LinearSolver", std::string(linear_solver));
    p->setProp("lmm", std::string("BDF"));
    p->setProp("iter", std::string("NEWTON"));
    p->setProp("itol", std::string("SV"));
    p->setProp("itask", std::string("NORMAL"));
    p->setProp("pretype", std::string(input.ConsumeBool() ? "LEFT" : "NONE"));
    p->setProp("gs_type", std::string("MODIFIED_GS"));
    p->setProp("optIn", 0);
    p->setProp("UseDefaultJac", input.ConsumeBool() ? 1 : 0);
    p->setProp("mupper", 1);
    p->setProp("mlower", 1);
    p->setProp("maxl", 0);
    p->setProp("t0", 0.0);
    p->setProp("reltol", 1.0e-8);
    p->setProp("delta", 0.0);
    p->setProp("maxrs", 0);
    p->setProp("LinearAlgebra", std::string("BUILTIN"));
    p->setProp("tstop", 0.0);
    // Without roots or a stop time the solve reaches t = 1; the product is
    // exact, so it may stay on for a Krylov solver.
    p->setProp("RootFinding", 0);
    const std::string chosen = linear_solver;
    const bool krylov =
        std::find(krylov_solvers.begin(), krylov_solvers.end(), chosen) != krylov_solvers.end();
    p->setProp("UseJacTimes", krylov && input.ConsumeBool() ? 1 : 0);
    problem.heal();
    events.bad_pattern = 0;
    events.jtimes_throws = false;
    // Sensitivities and checkpoints may stay on, with healthy parameters:
    // the solution must not change for them.
    events.parameters = 2;
    events.sens_throws = false;
    events.gradients = 2;
    dynamic_cast<CvodeSensitivityPort*>(solver)->set_sensitivity_parameters(nullptr, 0);

    double y0[n] = {1.0, -2.0, 0.5, 3.0};
    double abstol[n] = {1.0e-12, 1.0e-12, 1.0e-12, 1.0e-12};
    int result = -100;
    try {
      result = solver->setup(y0, abstol, &f_data, &jac_data);
    } catch (const ProblemFault&) {
      invariant_broken("healthy problem threw", linear_solver);
    }
    if (result != 0) invariant_broken("known problem: setup", linear_solver);
    result = solver->solve(1.0);
    if (result != 0)
      invariant_broken("known problem: solve " + std::to_string(result), linear_solver);
    if (solver->get_t() != 1.0) invariant_broken("known problem: t", linear_solver);
    for (int i = 0; i < n; ++i) {
      double expected = y0[i] * std::exp(-FaultyDecayProblem::rate(i));
      double got = solver->get_result_by_index(i);
      if (!(std::fabs(got - expected) <= 1.0e-5 * std::fabs(y0[i])))
        invariant_broken("known problem: wrong solution", linear_solver);
    }
  }

  void release_and_check_ports() {
    neo::cca::ComponentRelease* release = services.releaseTarget();
    if (!release) invariant_broken("no release registered", "");
    release->releaseServices(&services);
    for (const char* name : problem_ports) {
      if (services.getPortCalls(name) != services.releasePortCalls(name) ||
          services.outstandingUses(name) != 0)
        invariant_broken("getPort not matched by exactly one releasePort", name);
    }
    for (const char* name : optional_ports) {
      if (services.getPortCalls(name) != services.releasePortCalls(name) ||
          services.outstandingUses(name) != 0)
        invariant_broken("getPort not matched by exactly one releasePort", name);
    }
    if (!services.errors().empty()) invariant_broken("framework error", services.errors().front());
    if (services.providedPort("ODESolver")) invariant_broken("ODESolver still provided", "");
  }

  FuzzedDataProvider input;
  framework::InstanceServices services;
  FaultyDecayProblem problem;
  EventProblem events;
  neo::cca::Component* component = nullptr;
  CvodePort* solver = nullptr;
  PropObj* prop = nullptr;
  int f_data = 0, jac_data = 0;  // the driver's user pointers, never read by the solver
  int failing_allocation = -1;   // of the next setup; -1 none
};

}  // namespace

// Memory that cannot be had, as when it has run out: a request above 64 MiB
// fails (a null pointer) instead of being reported by the sanitizer. A real
// address-space limit cannot be set under the address sanitizer, which holds
// terabytes of address space for itself.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halvane_fuzz::keep_report_stream();
  halvane_fuzz::scratch_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No error file outlives the component, whatever its integrators did.
  const int descriptors = halvane_fuzz::open_descriptors();
  Sequence(data, size).run();
  if (halvane_fuzz::open_descriptors() != descriptors)
    invariant_broken("a file outlived the component", "");
  return 0;
}
