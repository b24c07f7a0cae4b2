// The kernels are compiled twice where the compiler can: for AVX2 as well as
// for the baseline, the one to use chosen when the library is loaded. Wider
// registers change nothing in the arithmetic (no fused multiply-add, no
// reordered sums): only how many of the same operations run at once.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__)
#define HALVANE_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define HALVANE_KERNEL
#endif
