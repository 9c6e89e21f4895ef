#pragma once
/// `NERIX_WIDE_LOOP`: marks a function whose loops are built twice, for the baseline instruction
/// set and for AVX2, the copy chosen at load time where the processor has AVX2.
///
/// It serves the point loops that do many operations per value (the HOSM nonlinear terms, the
/// integrators' passes over the state): four values per instruction instead of two. AVX2 brings
/// no fused multiply-add, so both copies perform the same operations in the same order and give
/// the same numbers. A build with NERIX_PORTABLE_LOOPS keeps only the baseline copy, so that the
/// tests can run it on a processor that would otherwise pick AVX2; so does a build for a processor
/// family without AVX2.
#if defined(NERIX_PORTABLE_LOOPS) || !(defined(__x86_64__) || defined(__i386__))
#define NERIX_WIDE_LOOP
#else
#define NERIX_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#endif
