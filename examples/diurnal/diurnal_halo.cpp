#include "diurnal_halo.h"

namespace diurnal {

namespace {
constexpr int kColumnTag = 1;
constexpr int kRowTag = 2;
}  // namespace

void Halo::attach(MPI_Comm comm, int px, int py, int ix, int iy) {
  comm_ = comm;
  const int rank = ix + px * iy;
  left_ = ix > 0 ? rank - 1 : MPI_PROC_NULL;
  right_ = ix < px - 1 ? rank + 1 : MPI_PROC_NULL;
  down_ = iy > 0 ? rank - px : MPI_PROC_NULL;
  up_ = iy < py - 1 ? rank + px : MPI_PROC_NULL;
}

double* Halo::fill(const Model& model, const double* c) {
  const Model::Block b = model.block();
  const size_t width = static_cast<size_t>(b.nx) + 2;
  // Sized once per block: the right-hand side allocates nothing after the first call.
  ring_.resize(2 * width * (b.ny + 2));
  for (int j = 0; j < b.ny; ++j) {
    const double* from = c + 2L * b.nx * j;
    double* to = &ring_[2 * (1 + width * (j + 1))];
    for (int v = 0; v < 2 * b.nx; ++v) to[v] = from[v];
  }
  exchange_columns(b);
  exchange_rows(b);
  return ring_.data();
}

void Halo::exchange_columns(const Model::Block& b) {
  const size_t width = static_cast<size_t>(b.nx) + 2;
  const int count = 2 * b.ny;
  send_left_.resize(count);
  send_right_.resize(count);
  recv_left_.resize(count);
  recv_right_.resize(count);
  for (int j = 0; j < b.ny; ++j) {
    for (int s = 0; s < 2; ++s) {
      send_left_[2 * j + s] = ring_[2 * (1 + width * (j + 1)) + s];
      send_right_[2 * j + s] = ring_[2 * (b.nx + width * (j + 1)) + s];
    }
  }
  MPI_Request requests[4];
  MPI_Irecv(recv_left_.data(), count, MPI_DOUBLE, left_, kColumnTag, comm_, &requests[0]);
  MPI_Irecv(recv_right_.data(), count, MPI_DOUBLE, right_, kColumnTag, comm_, &requests[1]);
  MPI_Isend(send_left_.data(), count, MPI_DOUBLE, left_, kColumnTag, comm_, &requests[2]);
  MPI_Isend(send_right_.data(), count, MPI_DOUBLE, right_, kColumnTag, comm_, &requests[3]);
  MPI_Waitall(4, requests, MPI_STATUSES_IGNORE);
  for (int j = 0; j < b.ny; ++j) {
    for (int s = 0; s < 2; ++s) {
      if (left_ != MPI_PROC_NULL) ring_[2 * (width * (j + 1)) + s] = recv_left_[2 * j + s];
      if (right_ != MPI_PROC_NULL) {
        ring_[2 * (b.nx + 1 + width * (j + 1)) + s] = recv_right_[2 * j + s];
      }
    }
  }
}

void Halo::exchange_rows(const Model::Block& b) {
  // Rows lie in the ring one after another: sent and received in place.
  const size_t width = static_cast<size_t>(b.nx) + 2;
  const int count = 2 * b.nx;
  double* bottom = &ring_[2 * (1 + width)];
  double* top = &ring_[2 * (1 + width * b.ny)];
  double* below = &ring_[2];
  double* above = &ring_[2 * (1 + width * (b.ny + 1))];
  MPI_Request requests[4];
  MPI_Irecv(below, count, MPI_DOUBLE, down_, kRowTag, comm_, &requests[0]);
  MPI_Irecv(above, count, MPI_DOUBLE, up_, kRowTag, comm_, &requests[1]);
  MPI_Isend(bottom, count, MPI_DOUBLE, down_, kRowTag, comm_, &requests[2]);
  MPI_Isend(top, count, MPI_DOUBLE, up_, kRowTag, comm_, &requests[3]);
  MPI_Waitall(4, requests, MPI_STATUSES_IGNORE);
}

}  // namespace diurnal
