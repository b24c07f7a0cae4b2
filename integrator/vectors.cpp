// Serial vectors of the classic interface, made in the process-wide context.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include <nvector/nvector_serial.h>

#include "integrator/allocation_gate.h"
#include "integrator/cvode_classic.h"
#include "integrator/sundials_compat.h"
#include "integrator/sundials_context.h"
#include "integrator/vector_kernels.h"

namespace cvode_classic {

namespace {

using detail::compat::SerialContent;
using detail::compat::VectorHeader;
using detail::compat::VectorOperations;

// A vector of the layer is one block: header, operations, content and the
// elements after them, so that it costs one memory request instead of four
// (setup makes several per integration). Its content is a serial vector's, so
// that SUNDIALS' serial accessors read it; its arithmetic is the layer's
// (vector_kernels.cpp), and so is that of its clones.
struct VectorBlock {
  VectorHeader header;  // first: the N_Vector is the block's address
  VectorOperations ops;
  SerialContent content;
};

constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t kElementsOffset = (sizeof(VectorBlock) + kAlign - 1) / kAlign * kAlign;
constexpr std::size_t kLargeVectorBytes = 64 * 1024;

// A block for count elements (none for an empty clone), with the operations
// given; zeroed elements when asked. Null when memory cannot be had.
N_Vector make_block(std::size_t count, const VectorOperations& ops, SUNContext ctx, bool zero) {
  if (count > (SIZE_MAX - kElementsOffset) / sizeof(sunrealtype)) return nullptr;
  // A large zeroed vector comes from calloc, which knows when the system's
  // pages are fresh and zero already: those cost nothing until they are
  // written, so a vector that is never written (the tolerances of a
  // scalar-tolerance run, for one) takes no memory. A small one is zeroed
  // here, since calloc bypasses the allocator's fast per-thread cache.
  const std::size_t element_bytes = count * sizeof(sunrealtype);
  const bool from_calloc = zero && element_bytes >= kLargeVectorBytes;
  void* memory = from_calloc ? std::calloc(1, kElementsOffset + element_bytes)
                             : std::malloc(kElementsOffset + element_bytes);
  if (!memory) return nullptr;
  if (zero && !from_calloc)
    std::memset(static_cast<char*>(memory) + kElementsOffset, 0, element_bytes);
  VectorBlock* block = new (memory) VectorBlock;
  block->ops = ops;
  block->content.length = static_cast<sunindextype>(count);
  block->content.own_data = SUNFALSE;  // the elements go with the block
  block->content.data =
      reinterpret_cast<sunrealtype*>(static_cast<char*>(memory) + kElementsOffset);
  block->header.content = &block->content;
  block->header.ops = &block->ops;
  block->header.sunctx = ctx;
  return &block->header;
}

// Clones are blocks too; SUNDIALS leaves a clone's elements unset.
N_Vector clone_block(N_Vector w) {
  return make_block(static_cast<std::size_t>(NV_LENGTH_S(w)), *w->ops, w->sunctx, false);
}

// An empty clone has a length but no elements of its own: the caller sets them.
N_Vector clone_block_empty(N_Vector w) {
  N_Vector c = make_block(0, *w->ops, w->sunctx, false);
  if (c) {
    NV_LENGTH_S(c) = NV_LENGTH_S(w);
    NV_DATA_S(c) = nullptr;
  }
  return c;
}

void destroy_block(N_Vector v) { std::free(v); }

// The serial operations as SUNDIALS sets them for a new vector, taken once
// from one it made, with the layer's arithmetic and blocks in place; null
// while SUNDIALS could not make it.
const VectorOperations* block_operations(SUNContext ctx) {
  static VectorOperations ops;
  static bool ready = false;
  if (!ready) {
    N_Vector model = N_VNewEmpty_Serial(1, ctx);
    if (!model) return nullptr;
    ops = *model->ops;
    N_VDestroy(model);
    detail::install_vector_kernels(ops);
    ops.nvclone = clone_block;
    ops.nvcloneempty = clone_block_empty;
    ops.nvdestroy = destroy_block;
    ready = true;
  }
  return &ops;
}

}  // namespace

N_Vector N_VNew(long n, void* /*machEnv*/) {
  if (n < 1) return nullptr;
  SUNContext ctx = detail::context();
  if (!ctx || !detail::allocation_permitted()) return nullptr;
  const VectorOperations* ops = block_operations(ctx);
  if (!ops) return nullptr;
  // Every element 0. A failed memory request gives a null vector; nothing
  // here throws.
  return make_block(static_cast<std::size_t>(n), *ops, ctx, true);
}

void N_VFree(N_Vector x) {
  if (x) N_VDestroy(x);
}

double N_VMaxNorm(N_Vector x) { return x ? ::N_VMaxNorm(x) : 0.0; }

void N_VDiscard(N_Vector x) {
  if (!x) return;
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  char* begin = reinterpret_cast<char*>(NV_DATA_S(x));
  char* end = begin + static_cast<std::size_t>(NV_LENGTH_S(x)) * sizeof(sunrealtype);
  const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t e = reinterpret_cast<std::uintptr_t>(end);
  char* first = reinterpret_cast<char*>((b + page - 1) / page * page);
  char* last = reinterpret_cast<char*>(e / page * page);
  // Private anonymous pages given back read as zeros: only the partial pages
  // at either end are written. Where that fails, zeros are written throughout.
  if (first < last && madvise(first, static_cast<std::size_t>(last - first), MADV_DONTNEED) == 0) {
    std::memset(begin, 0, static_cast<std::size_t>(first - begin));
    std::memset(last, 0, static_cast<std::size_t>(end - last));
  } else {
    std::memset(begin, 0, static_cast<std::size_t>(end - begin));
  }
}

}  // namespace cvode_classic
