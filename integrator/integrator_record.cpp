// Teardown of the integrator record, and the layer's own message lines.
#include "integrator/integrator_record.h"

#include <initializer_list>

#include <cvode/cvode.h>

namespace cvode_classic {
namespace detail {

IntegratorRecord::~IntegratorRecord() {
  // SUNDIALS' memory first: it still refers to the solvers and the matrix.
  if (cvode) ::CVodeFree(&cvode);  // SUNDIALS's, not the classic call of the same name
  if (linear_solver) SUNLinSolFree(linear_solver);
  if (matrix) SUNMatDestroy(matrix);
  if (nonlinear_solver) SUNNonlinSolFree(nonlinear_solver);
  for (N_Vector v : {ewt, vtemp1, vtemp2, vtemp3}) {
    if (v) N_VDestroy(v);
  }
}

void write_line(FILE* to, const char* text) {
  std::fputs(text, to);
  std::fputc('\n', to);
  std::fflush(to);
}

}  // namespace detail
}  // namespace cvode_classic
