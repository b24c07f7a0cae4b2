// One solver, one cells problem and, for a distributed run, the framework's
// MPI service, assembled as a driver meets them: instance "driver" uses
// "ODESolver" of "solver", which uses "Diag" and "Spgmr" of "problem" and,
// once asked for MPI, "MPIService" of "mpi".
#pragma once

#include <mpi.h>

#include <string>
#include <vector>

#include "cells_problem.h"
#include "framework/Framework.h"
#include "framework/MpiService.h"
#include "ports/CvodePort.h"
#include "ports/PropObj.h"

namespace halvane_test {

// This rank and the number of ranks in MPI_COMM_WORLD.
int world_rank();
int world_size();
// The run of cells of `rank` when `total` cells are split over `size` ranks,
// the first ranks taking one more when they do not divide evenly.
void share_of(int total, int rank, int size, int& first, int& count);

class Assembly {
 public:
  // The cells first .. first + count - 1; spread over MPI_COMM_WORLD when distributed.
  Assembly(int first, int count, bool distributed);
  ~Assembly();
  Assembly(const Assembly&) = delete;
  Assembly& operator=(const Assembly&) = delete;

  PropObj& props() { return *solver->get_PropObj(); }
  // "N", "LinearSolver", scalar tolerances, left preconditioning and no
  // statistics, then setup.
  int setup(const char* linear_solver, double reltol = 1.0e-8);
  // The solution's slice on this rank.
  std::vector<double> result();

  framework::Framework framework;
  CvodePort* solver = nullptr;
  CellsProblem* problem = nullptr;       // owned by the framework
  framework::MpiService* mpi = nullptr;  // owned by the framework; null when serial
  framework::InstanceServices* solver_services = nullptr;

 private:
  framework::InstanceServices* driver_services = nullptr;
};

}  // namespace halvane_test
