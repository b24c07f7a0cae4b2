// The diurnal problem spread over MPI ranks with SUNDIALS called directly:
// the same model code, partition and halo exchange as the example component
// (examples/diurnal/), SUNDIALS' parallel vector, CVODE with SPGMR and the
// model's block-diagonal preconditioner on the left, classical Gram-Schmidt,
// relative tolerance 1e-5 and absolute 1e-3 — the settings of diurnal-mpi.toml.
//   mpirun -np P diurnal_direct_mpi MX MY OUTPUTS
// integrates to OUTPUTS times two hours and prints, from rank 0, the step
// count and the maximum norm at the end.
#include <mpi.h>

#include <cstdio>
#include <cstdlib>

#include <cvode/cvode.h>
#include <cvode/cvode_ls.h>
#include <nvector/nvector_parallel.h>
#include <sunlinsol/sunlinsol_spgmr.h>

#include "diurnal_halo.h"
#include "diurnal_model.h"

namespace {

struct Problem {
  diurnal::Model model;
  diurnal::Halo halo;
};

int rhs(sunrealtype t, N_Vector y, N_Vector ydot, void* data) {
  Problem& p = *static_cast<Problem*>(data);
  p.model.rhs_block(t, p.halo.fill(p.model, NV_DATA_P(y)), NV_DATA_P(ydot));
  return 0;
}

int precond_setup(sunrealtype t, N_Vector y, N_Vector, sunbooleantype jok, sunbooleantype* jcurPtr,
                  sunrealtype gamma, void* data) {
  Problem& p = *static_cast<Problem*>(data);
  int jcur = 0;
  const int result = p.model.precond_setup(t, NV_DATA_P(y), jok, &jcur, gamma);
  *jcurPtr = jcur != 0 ? SUNTRUE : SUNFALSE;
  return result;
}

int precond_solve(sunrealtype, N_Vector, N_Vector, N_Vector r, N_Vector z, sunrealtype, sunrealtype,
                  int, void* data) {
  Problem& p = *static_cast<Problem*>(data);
  return p.model.precond_solve(NV_DATA_P(r), NV_DATA_P(z));
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  if (argc != 4) {
    if (rank == 0) std::fprintf(stderr, "usage: diurnal_direct_mpi MX MY OUTPUTS\n");
    MPI_Finalize();
    return 2;
  }
  Problem p;
  p.model.configure("mx", std::atof(argv[1]));
  p.model.configure("my", std::atof(argv[2]));
  const int outputs = std::atoi(argv[3]);
  int py = 1;
  for (int d = 1; d * d <= size; ++d) {
    if (size % d == 0) py = d;
  }
  const int px = size / py;
  p.model.set_partition(px, py, rank % px, rank / px);
  p.halo.attach(MPI_COMM_WORLD, px, py, rank % px, rank / px);

  SUNContext ctx = nullptr;
  SUNContext_Create(nullptr, &ctx);
  const long local = p.model.block_size();
  long global = 0;
  MPI_Allreduce(&local, &global, 1, MPI_LONG, MPI_SUM, MPI_COMM_WORLD);
  N_Vector y = N_VNew_Parallel(MPI_COMM_WORLD, local, global, ctx);
  N_Vector atol = N_VClone(y);
  p.model.initial_values(NV_DATA_P(y), NV_DATA_P(atol));

  void* cvode = CVodeCreate(CV_BDF, ctx);
  CVodeInit(cvode, rhs, 0.0, y);
  CVodeSStolerances(cvode, 1.0e-5, 1.0e-3);
  CVodeSetUserData(cvode, &p);
  SUNLinearSolver ls = SUNLinSol_SPGMR(y, SUN_PREC_LEFT, 5, ctx);
  SUNLinSol_SPGMRSetGSType(ls, SUN_CLASSICAL_GS);
  CVodeSetLinearSolver(cvode, ls, nullptr);
  CVodeSetPreconditioner(cvode, precond_setup, precond_solve);

  double t = 0.0;
  int result = 0;
  for (int k = 1; k <= outputs && result == 0; ++k) {
    result = CVode(cvode, 7200.0 * k, y, &t, CV_NORMAL);
  }
  long steps = 0;
  CVodeGetNumSteps(cvode, &steps);
  const double max_norm = N_VMaxNorm(y);
  if (rank == 0) std::printf("result %d nst %ld max %.6e\n", result, steps, max_norm);

  CVodeFree(&cvode);
  SUNLinSolFree(ls);
  N_VDestroy(atol);
  N_VDestroy(y);
  SUNContext_Free(&ctx);
  MPI_Finalize();
  return result == 0 ? 0 : 1;
}
