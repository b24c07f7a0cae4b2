// The reserve of clone blocks: fixed-size blocks, asked for before a SUNDIALS
// call, handed to the clone operation during it, the rest freed after it.
#include "integrator/clone_reserve.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "integrator/allocation_gate.h"

namespace cvode_classic {
namespace detail {

namespace {

CloneReserve* in_place = nullptr;
MatrixCloneScope* matrix_scope = nullptr;
long unreserved = 0;
long untaken = 0;

// More than the address space a limit leaves can never be had: refused at
// once instead of after allocating up to the limit.
bool beyond_the_limit(long count, std::size_t bytes) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  return static_cast<double>(count) * static_cast<double>(bytes) >
         static_cast<double>(limit.rlim_cur);
}

}  // namespace

CloneReserve::CloneReserve(long wanted, long length) : bytes(clone_bytes(length)) {
  if (wanted <= 0) return;
  if (bytes == SIZE_MAX || beyond_the_limit(wanted, bytes) || !allocation_permitted()) {
    count = wanted;  // not had
    return;
  }
  void** list = new (std::nothrow) void*[static_cast<std::size_t>(wanted)];
  long made = 0;
  while (list && made < wanted) {
    list[made] = std::malloc(bytes);
    if (!list[made]) break;
    ++made;
  }
  count = wanted;
  if (!list || made < wanted) {
    for (long i = 0; i < made; ++i) std::free(list[i]);
    delete[] list;
    return;
  }
  blocks = list;
  in_place = this;
}

CloneReserve::~CloneReserve() {
  if (in_place == this) in_place = nullptr;
  if (!blocks) return;
  untaken += count - taken;
  for (long i = taken; i < count; ++i) std::free(blocks[i]);
  delete[] blocks;
}

void* reserved_block(std::size_t bytes) {
  CloneReserve* r = in_place;
  if (!r || r->bytes != bytes || r->taken >= r->count) return nullptr;
  return r->blocks[r->taken++];
}

MatrixCloneScope::MatrixCloneScope(SUNMatrix of_matrix, SUNMatrix& spare_matrix)
    : of(of_matrix), spare(spare_matrix) {
  matrix_scope = this;
}

MatrixCloneScope::~MatrixCloneScope() {
  if (matrix_scope == this) matrix_scope = nullptr;
}

SUNMatrix reserved_matrix_clone(SUNMatrix of) {
  MatrixCloneScope* scope = matrix_scope;
  if (!scope || !of || scope->of != of || !scope->spare) return nullptr;
  SUNMatrix taken = scope->spare;
  scope->spare = nullptr;
  return taken;
}

long unreserved_clones() { return unreserved; }
long untaken_reserved_clones() { return untaken; }
void count_unreserved_clone() { ++unreserved; }

}  // namespace detail
}  // namespace cvode_classic
