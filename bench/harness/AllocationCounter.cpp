// The allocator entry points of this executable. Shared libraries (SUNDIALS,
// libstdc++'s operator new, the component) bind to these, because the
// executable exports them; each forwards to glibc's own implementation.
#include "harness/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
// One thread only: the benchmarks run synchronously.
bool counting = false;
long allocations = 0;
long frees = 0;

inline void count_allocation() {
  if (counting) ++allocations;
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
  count_allocation();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  count_allocation();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  count_allocation();
  return __libc_realloc(p, n);
}
void free(void* p) {
  if (counting && p) ++frees;
  __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
  count_allocation();
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
  count_allocation();
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
  count_allocation();
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace bench {

void start_counting() {
  allocations = 0;
  frees = 0;
  counting = true;
}

AllocationCount stop_counting() {
  counting = false;
  return {allocations, frees};
}

AllocationCount current_count() { return {allocations, frees}; }

}  // namespace bench
