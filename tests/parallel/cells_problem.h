// A problem of independent two-species cells, y1' = -a y1 + b y2,
// y2' = a y1 - (b + c) y2, with a rate a that grows with the cell's index in
// the whole problem: each rank holds a run of cells, and the whole problem is
// the same however it is split. Provides "Diag" and "Spgmr" (the block of
// each cell solved exactly as the preconditioner).
#pragma once

#include <vector>

#include "neo/Component.h"
#include "neo/ComponentRelease.h"
#include "ports/DiagPort.h"
#include "ports/SpgmrPort.h"

namespace halvane_test {

class CellsProblem : public virtual neo::cca::Component,
                     public virtual neo::cca::ComponentRelease,
                     public virtual DiagPort,
                     public virtual SpgmrPort {
 public:
  // Cells first_cell .. first_cell + cells - 1 of the whole problem.
  CellsProblem(int first_cell, int cells) : first_cell(first_cell), cells(cells) {}

  void setServices(neo::cca::Services* services) override;
  void releaseServices(neo::cca::Services* services) override;

  int N() const { return 2 * cells; }
  void initial_values(std::vector<double>& y0) const;

  void f_diag(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) override;
  void f_spgmr(int N, double t, cca_vec* y, cca_vec* ydot, void* user_data) override;
  int Precond(int N, double t, cca_vec* y, cca_vec* fy, int jok, int* jcurPtr, double gamma,
              cca_vec* ewt, double h, double uround, long* nfePtr, void* user_data) override;
  int Psolve(int N, double t, cca_vec* y, cca_vec* fy, double gamma, cca_vec* ewt, double delta,
             long* nfePtr, cca_vec* r, int lr, void* user_data, cca_vec* z) override;

  // The preconditioner solve fails (-1) from its first call when set.
  bool fail_solve = false;
  // The sizes of the views the problem was shown, smallest and largest.
  int smallest_view = 1 << 30;
  int largest_view = 0;

 private:
  double rate(int cell) const { return 1.0 + 0.5 * (first_cell + cell); }
  void rhs(int N, cca_vec* y, cca_vec* ydot);
  void note(cca_vec* v);

  int first_cell;
  int cells;
  double gamma_ = 0.0;
};

}  // namespace halvane_test
