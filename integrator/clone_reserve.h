// Memory for the vectors SUNDIALS clones from the layer's during one call,
// had before the call. SUNDIALS' N_VClone uses the vector it gets before
// anyone looks at it, so a clone that cannot be had inside SUNDIALS ends the
// process. The layer therefore asks for the memory of every clone a call will
// make first: when it cannot be had, the call is not made and the layer
// reports a failed memory request; when it can, every clone of the call is
// taken from the reserve and none can fail.
#pragma once

#include <cstddef>

#include <sundials/sundials_matrix.h>

namespace cvode_classic {
namespace detail {

class CloneReserve {
 public:
  // `count` clones of vectors of length `length`. When they cannot all be
  // had, none is kept and had() is false. One reserve at a time.
  CloneReserve(long count, long length);
  ~CloneReserve();  // frees what no clone took
  CloneReserve(const CloneReserve&) = delete;
  CloneReserve& operator=(const CloneReserve&) = delete;

  bool had() const { return blocks != nullptr || count == 0; }

 private:
  friend void* reserved_block(std::size_t bytes);
  void** blocks = nullptr;
  long count = 0;
  long taken = 0;
  std::size_t bytes = 0;
};

// The bytes of one clone of a vector of `length` elements, header and
// elements (SIZE_MAX when that cannot be represented); with the vectors.
std::size_t clone_bytes(long length);
// A block of `bytes` from the reserve in place; null when there is none, it
// holds blocks of another size, or it is used up.
void* reserved_block(std::size_t bytes);
// SUNDIALS clones the linear solver's matrix for its saved Jacobian at the
// first solve, and like N_VClone its SUNMatClone uses the clone before anyone
// looks at it. While a scope is in place, the layer's clone of `of` is the
// matrix in `spare`, made beforehand, which SUNDIALS then owns: `spare` is
// set to null. One scope at a time.
class MatrixCloneScope {
 public:
  MatrixCloneScope(SUNMatrix of, SUNMatrix& spare);
  ~MatrixCloneScope();
  MatrixCloneScope(const MatrixCloneScope&) = delete;
  MatrixCloneScope& operator=(const MatrixCloneScope&) = delete;

 private:
  friend SUNMatrix reserved_matrix_clone(SUNMatrix of);
  SUNMatrix of;
  SUNMatrix& spare;
};
// The spare of the scope in place when it was made for `of`, taken; else null.
SUNMatrix reserved_matrix_clone(SUNMatrix of);

// SUNDIALS makes empty clones of a vector (header, no elements) one at a time
// and, in its dense difference-quotient Jacobian, uses one without looking:
// the layer keeps one empty block at hand for them, had here beforehand
// (with the vectors). False when it cannot be had.
bool have_spare_empty_clone();

// Clones made since the process started while no reserve held a block for
// them. Each one could have ended the process had memory run out; the tests
// check that there are none.
long unreserved_clones();
void count_unreserved_clone();
// Blocks reserved since the process started that no clone took. The counts
// reserved are those SUNDIALS clones (the same in 6.4 and 7.1); the tests
// check that a call that goes through takes every block, so that a version
// cloning fewer shows as well as one cloning more.
long untaken_reserved_clones();

}  // namespace detail
}  // namespace cvode_classic
