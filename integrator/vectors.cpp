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
#include "integrator/clone_reserve.h"
#include "integrator/cvode_classic.h"
#include "integrator/parallel_vectors.h"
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
// (vector_kernels.cpp), and its clones are made the same way.
struct VectorBlock {
  VectorHeader header;  // first: the N_Vector is the block's address
  VectorOperations ops;
  SerialContent content;
};

constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t kElementsOffset = (sizeof(VectorBlock) + kAlign - 1) / kAlign * kAlign;
constexpr std::size_t kLargeVectorBytes = 64 * 1024;

void destroy_block(N_Vector v) { std::free(v); }
N_Vector clone_block(N_Vector w);
N_Vector clone_block_empty(N_Vector w);

// Clones of the layer's vectors clone as the layer's vectors do, so that
// clones of clones come from the reserve too.
void set_layer_operations(VectorOperations& ops, void (*destroy)(N_Vector)) {
  ops.nvclone = clone_block;
  ops.nvcloneempty = clone_block_empty;
  ops.nvdestroy = destroy;
}

// A clone is one block like the vectors of N_VNew, with the template's
// operations, its elements not set (as in SUNDIALS' own clone). Its memory
// comes from the clone reserve in place (see clone_reserve.h), else from
// malloc; null only outside a reserve, when memory cannot be had.
N_Vector clone_block(N_Vector w) {
  const sunindextype n = NV_LENGTH_S(w);
  const std::size_t bytes = detail::clone_bytes(static_cast<long>(n));
  void* memory = detail::reserved_block(bytes);
  if (!memory) {
    detail::count_unreserved_clone();
    memory = bytes == SIZE_MAX ? nullptr : std::malloc(bytes);
  }
  if (!memory) return nullptr;
  VectorBlock* block = new (memory) VectorBlock;
  block->ops = *w->ops;
  set_layer_operations(block->ops, destroy_block);
  block->content.length = n;
  block->content.own_data = SUNFALSE;  // the elements go with the block
  block->content.data =
      reinterpret_cast<sunrealtype*>(static_cast<char*>(memory) + kElementsOffset);
  block->header.content = &block->content;
  block->header.ops = &block->ops;
  block->header.sunctx = w->sunctx;
  return &block->header;
}

// An empty clone is one block too, without elements. SUNDIALS' dense
// difference-quotient Jacobian makes one at every evaluation and uses it
// without looking, so that one that could not be had would end the process:
// the block of the last empty clone destroyed is kept for the next, and the
// first is had with the integrator (detail::have_spare_empty_clone).
struct SpareEmptyBlock {
  void* block = nullptr;
  ~SpareEmptyBlock() { std::free(block); }
};
SpareEmptyBlock spare_empty;

void destroy_empty_block(N_Vector v) {
  if (!spare_empty.block) {
    spare_empty.block = v;
    return;
  }
  std::free(v);
}

N_Vector clone_block_empty(N_Vector w) {
  void* memory = spare_empty.block;
  spare_empty.block = nullptr;
  if (!memory) memory = std::malloc(sizeof(VectorBlock));
  if (!memory) return nullptr;
  VectorBlock* block = new (memory) VectorBlock;
  block->ops = *w->ops;
  set_layer_operations(block->ops, destroy_empty_block);
  block->content.length = NV_LENGTH_S(w);
  block->content.own_data = SUNFALSE;
  block->content.data = nullptr;
  block->header.content = &block->content;
  block->header.ops = &block->ops;
  block->header.sunctx = w->sunctx;
  return &block->header;
}

// The serial operations as SUNDIALS sets them for a new vector, taken once
// from one it made, with the layer's arithmetic and clones in place; null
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
    set_layer_operations(ops, destroy_block);
    ready = true;
  }
  return &ops;
}

}  // namespace

namespace detail {
bool have_spare_empty_clone() {
  if (spare_empty.block) return true;
  if (!allocation_permitted()) return false;
  spare_empty.block = std::malloc(sizeof(VectorBlock));
  return spare_empty.block != nullptr;
}

std::size_t clone_bytes(long length) {
  const std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (n > (SIZE_MAX - kElementsOffset) / sizeof(sunrealtype)) return SIZE_MAX;
  return kElementsOffset + n * sizeof(sunrealtype);
}
}  // namespace detail

N_Vector N_VNew(long n, void* machEnv) {
  if (n < 1) return nullptr;
  if (machEnv) return detail::new_parallel_vector(n, machEnv);
  SUNContext ctx = detail::context();
  if (!ctx || !detail::allocation_permitted()) return nullptr;
  const VectorOperations* ops = block_operations(ctx);
  if (!ops) return nullptr;
  const std::size_t count = static_cast<std::size_t>(n);
  if (count > (SIZE_MAX - kElementsOffset) / sizeof(sunrealtype)) return nullptr;
  // Every element 0. A large vector comes from calloc, which knows when the
  // system's pages are fresh and zero already: those cost nothing until they
  // are written, so a vector that is never written (the tolerances of a
  // scalar-tolerance run, for one) takes no memory. A small one is zeroed here,
  // since calloc bypasses the allocator's fast per-thread cache. A failed
  // memory request gives a null vector; nothing here throws.
  const std::size_t element_bytes = count * sizeof(sunrealtype);
  const bool large = element_bytes >= kLargeVectorBytes;
  void* memory = large ? std::calloc(1, kElementsOffset + element_bytes)
                       : std::malloc(kElementsOffset + element_bytes);
  if (!memory) return nullptr;
  if (!large) std::memset(static_cast<char*>(memory) + kElementsOffset, 0, element_bytes);
  VectorBlock* block = new (memory) VectorBlock;
  block->ops = *ops;
  block->content.length = static_cast<sunindextype>(n);
  block->content.own_data = SUNFALSE;  // the elements go with the block
  block->content.data =
      reinterpret_cast<sunrealtype*>(static_cast<char*>(memory) + kElementsOffset);
  block->header.content = &block->content;
  block->header.ops = &block->ops;
  block->header.sunctx = ctx;
  return &block->header;
}

void N_VFree(N_Vector x) {
  if (x) N_VDestroy(x);
}

double N_VMaxNorm(N_Vector x) { return x ? ::N_VMaxNorm(x) : 0.0; }

void N_VDiscard(N_Vector x) {
  if (!x) return;
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  char* begin = reinterpret_cast<char*>(N_VData(x));
  char* end = begin + static_cast<std::size_t>(N_VLength(x)) * sizeof(sunrealtype);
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
