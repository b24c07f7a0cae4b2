// Counts heap allocations made by the whole process (SUNDIALS' C code, the
// component and operator new alike) while counting is switched on. The bench
// executable replaces the C allocator's entry points and forwards them to
// glibc; the forwarding costs the same on both sides of every comparison.
#pragma once

namespace bench {

struct AllocationCount {
  long allocations = 0;  // malloc, calloc, realloc, aligned and operator new
  long frees = 0;
};

void start_counting();
AllocationCount stop_counting();
AllocationCount current_count();  // since start_counting; counting continues

inline AllocationCount operator-(const AllocationCount& a, const AllocationCount& b) {
  return {a.allocations - b.allocations, a.frees - b.frees};
}
inline AllocationCount& operator+=(AllocationCount& a, const AllocationCount& b) {
  a.allocations += b.allocations;
  a.frees += b.frees;
  return a;
}

}  // namespace bench
