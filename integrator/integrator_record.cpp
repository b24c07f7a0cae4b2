// Teardown of the integrator record, the layer's own message lines, and the
// record behind a handle.
#include "integrator/integrator_record.h"

#include <initializer_list>

#include <cvodes/cvodes.h>

#include "integrator/adjoint_record.h"
#include "integrator/sensitivity_record.h"

#include "integrator/sundials_context.h"

namespace cvode_classic {
namespace detail {

IntegratorRecord::IntegratorRecord() = default;

IntegratorRecord::~IntegratorRecord() {
  // SUNDIALS' memory first: it still refers to the solvers and the matrix.
  if (cvode) {
    ::CVodeFree(&cvode);  // SUNDIALS's, not the classic call of the same name
    release_messages();
  }
  if (linear_solver) SUNLinSolFree(linear_solver);
  if (matrix) SUNMatDestroy(matrix);
  if (saved_jacobian) SUNMatDestroy(saved_jacobian);
  if (nonlinear_solver) SUNNonlinSolFree(nonlinear_solver);
  for (N_Vector v : {ewt, vtemp1, vtemp2, vtemp3}) {
    if (v) N_VDestroy(v);
  }
  if (owns_errfp) std::fclose(errfp);
}

void write_line(FILE* to, const char* text) {
  std::fputs(text, to);
  std::fputc('\n', to);
  std::fflush(to);
}

IntegratorRecord* record_of(void* cvode_mem, const char* null_message) {
  if (!cvode_mem) write_line(stdout, null_message);
  return static_cast<IntegratorRecord*>(cvode_mem);
}

}  // namespace detail
}  // namespace cvode_classic
