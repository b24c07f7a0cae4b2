// The exchange of a block's edges with the neighbouring blocks, for the
// diurnal problem spread over MPI ranks: before every right-hand side each
// rank sends its outermost columns and rows to its neighbours and receives
// theirs into the ring around its block.
#pragma once

#include <mpi.h>

#include <vector>

#include "diurnal_model.h"

namespace diurnal {

class Halo {
 public:
  // Over `comm`, for the block of `model`'s partition (px by py, this rank at
  // (ix, iy), ranks numbered ix + px iy).
  void attach(MPI_Comm comm, int px, int py, int ix, int iy);
  // The block's values from `c` into the ring layout of Model::rhs_block, with
  // the neighbours' edges around them; returns the ring. Collective over the
  // neighbours.
  double* fill(const Model& model, const double* c);

 private:
  void exchange_columns(const Model::Block& b);
  void exchange_rows(const Model::Block& b);

  MPI_Comm comm_ = MPI_COMM_NULL;
  int left_ = MPI_PROC_NULL, right_ = MPI_PROC_NULL, down_ = MPI_PROC_NULL, up_ = MPI_PROC_NULL;
  std::vector<double> ring_;
  std::vector<double> send_left_, send_right_, recv_left_, recv_right_;
};

}  // namespace diurnal
