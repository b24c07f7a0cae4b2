// The kernels are compiled three times where the compiler can: for AVX-512
// and AVX2 as well as for the baseline, the one to use chosen when the
// library is loaded. Wider registers change nothing in the arithmetic (the
// kernel files are compiled without contraction into fused multiply-adds, and
// no sum is reordered): only how many of the same operations run at once.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__)
#define HALVANE_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define HALVANE_KERNEL
#endif
