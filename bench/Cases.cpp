// The cases, their sizes and targets. Band grids are long and narrow because
// the band LU costs about N times the half-bandwidth squared.
#include "harness/Case.h"

#include "component/ComponentSide.h"
#include "direct/DirectSide.h"
#include "models/Problems.h"

namespace bench {

namespace {
template <class Model, class... Args>
std::function<std::unique_ptr<CaseSides>()> sides(Args... args) {
  return [=] {
    return std::unique_ptr<CaseSides>(
        std::make_unique<ModelSides<Model, DirectSide, ComponentSide>>(args...));
  };
}
// The control: SUNDIALS called directly on both sides, to show what the
// method reads when there is no difference.
template <class Model, class... Args>
std::function<std::unique_ptr<CaseSides>()> control(Args... args) {
  return [=] {
    return std::unique_ptr<CaseSides>(
        std::make_unique<ModelSides<Model, DirectSide, DirectSide>>(args...));
  };
}
// The component with LAPACK's kernels against SUNDIALS as installed.
template <class Model>
struct LapackSides : ModelSides<Model, DirectSide, ComponentSide> {
  template <class... Args>
  explicit LapackSides(Args&&... args)
      : ModelSides<Model, DirectSide, ComponentSide>(std::forward<Args>(args)...) {
    this->model.use_lapack();
  }
};
template <class Model, class... Args>
std::function<std::unique_ptr<CaseSides>()> lapack(Args... args) {
  return [=] { return std::unique_ptr<CaseSides>(std::make_unique<LapackSides<Model>>(args...)); };
}
}  // namespace

const std::vector<Case>& all_cases() {
  static const std::vector<Case> cases = {
      {"kinetics-own-jac", "stiff kinetics, DENSE, own Jacobian, 0.4 to 4e10", 0.85, 0, 15, 100,
       sides<Kinetics>(true, 12)},
      {"kinetics-cvode-jac", "stiff kinetics, DENSE, CVODE's Jacobian, 0.4 to 4e10", 0.85, 0, 15,
       100, sides<Kinetics>(false, 12)},
      {"kinetics-own-jac-lapack", "stiff kinetics, DENSE with LAPACK, own Jacobian, 0.4 to 4e10", 0,
       0, 15, 100, lapack<Kinetics>(true, 12)},
      {"advdiff-50", "advection-diffusion, BAND, 10x5 (N 50)", 0, 0, 15, 50,
       sides<AdvectionDiffusion>(10, 5, 1.0, 10)},
      {"advdiff-50-lapack", "advection-diffusion, BAND with LAPACK, 10x5 (N 50)", 0, 0, 15, 50,
       lapack<AdvectionDiffusion>(10, 5, 1.0, 10)},
      {"advdiff-50x50", "advection-diffusion, BAND, 50x50 (N 2,500, half-bandwidth 50)", 0.25, 1, 7,
       0, sides<AdvectionDiffusion>(50, 50, 1.0, 10)},
      {"advdiff-50x50-lapack",
       "advection-diffusion, BAND with LAPACK, 50x50 (N 2,500, half-bandwidth 50)", 0.17, 1, 7, 0,
       lapack<AdvectionDiffusion>(50, 50, 1.0, 10)},
      {"advdiff-40k", "advection-diffusion, BAND, 8,000x5 (N 40,000)", 0.5, 1, 7, 0,
       sides<AdvectionDiffusion>(8000, 5, 1.0, 10)},
      {"advdiff-40k-lapack", "advection-diffusion, BAND with LAPACK, 8,000x5 (N 40,000)", 0, 1, 5,
       0, lapack<AdvectionDiffusion>(8000, 5, 1.0, 10)},
      {"advdiff-1m", "advection-diffusion, BAND, 500,000x2 (N 1,000,000), to t 1e-3", 1.01, 1, 5, 0,
       sides<AdvectionDiffusion>(500000, 2, 1.0e-3, 1)},
      {"diurnal-10", "diurnal kinetics, SPGMR + block preconditioner, 10x10 (N 200), one day", 0, 0,
       15, 5, sides<Diurnal>(10, 10, 12)},
      {"diurnal-100", "diurnal kinetics, SPGMR + block preconditioner, 100x100 (N 20,000), one day",
       0.5, 1, 5, 0, sides<Diurnal>(100, 100, 12)},
      {"diurnal-200",
       "diurnal kinetics, SPGMR + block preconditioner, 200x200 (N 80,000), first 4 hours", 1.01, 1,
       5, 0, sides<Diurnal>(200, 200, 2)},
      {"diag-1m", "decay chain, DIAG, N 1,000,000, 0.01 to 1", 0.5, 1, 5, 0,
       sides<DecayChain>(1000000, std::vector<double>{0.01, 0.1, 1.0})},
      {"chain-klu-1000", "reaction network, KLU, own sparse Jacobian, n 1,000, 0.01 to 100", 1.05,
       0, 7, 0, sides<ReactionChain<LinearSolver::Klu>>(1000)},
      {"chain-dense-1000", "reaction network, DENSE, own Jacobian, n 1,000, 0.01 to 100", 1.02, 1,
       5, 0, sides<ReactionChain<LinearSolver::Dense>>(1000)},
      {"chain-band-1000", "reaction network, BAND (half-bandwidth 999), own Jacobian, n 1,000",
       1.02, 1, 5, 0, sides<ReactionChain<LinearSolver::Band>>(1000)},
      {"many-small", "10,000 cycles of setup, solve, free: stiff kinetics to t 0.4", 1.05, 10000, 5,
       1000, sides<Kinetics>(true, 1)},
      {"control-kinetics", "control, direct against direct: stiff kinetics, own Jacobian", 0, 0, 15,
       100, control<Kinetics>(true, 12)},
      {"hydrogen", "hydrogen-air ignition, DENSE, own Jacobian, 10 equations, to 0.25 ms", 0, 0,
       15, 100, sides<Hydrogen>()},
      // The peers' problem (scripts/bench.sh times the component alone on it).
      {"advdiff-200x200", "advection-diffusion, BAND, 200x200 (N 40,000, half-bandwidth 200)", 0, 1,
       1, 0, sides<AdvectionDiffusion>(200, 200, 1.0, 10), false},
      {"advdiff-200x200-lapack",
       "advection-diffusion, BAND with LAPACK, 200x200 (N 40,000, half-bandwidth 200)", 0, 1, 1, 0,
       lapack<AdvectionDiffusion>(200, 200, 1.0, 10), false},
      {"control-advdiff-40k", "control, direct against direct: advection-diffusion, 8,000x5", 0, 1,
       7, 0, control<AdvectionDiffusion>(8000, 5, 1.0, 10)},
  };
  return cases;
}

}  // namespace bench
