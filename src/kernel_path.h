// The kernel path of the small-sample sort, the lane-wise fits and the summaries, chosen once when the library loads.
#ifndef MRRLIFE_KERNEL_PATH_H
#define MRRLIFE_KERNEL_PATH_H

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#define MRRLIFE_HAVE_SSE2 1
#endif

// The AVX2 path: its functions are compiled for the AVX2 target (without
// FMA, so that no multiply and add are fused and every lane computes what
// the scalar code does) and run only where the processor has AVX2.
#if defined(MRRLIFE_HAVE_SSE2) && (defined(__GNUC__) || defined(__clang__))
#define MRRLIFE_HAVE_AVX2 1
#define MRRLIFE_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace mrrlife {
namespace core {

// The paths in order of preference; each gives the same values.  SSE2 is
// part of every x86-64 processor; the AVX2 path uses SSE2's kernels where
// it has none of its own.
enum class KernelPath { scalar = 0, sse2 = 1, avx2 = 2 };

// The path in use: the best one this build and processor run, or the one
// named by the environment variable MRRLIFE_KERNEL ("scalar", "sse2" or
// "avx2") when the library was loaded, if they run it.  An unknown name, or
// a path they lack, falls back to the best path they have below.
extern const KernelPath loaded_kernel;
inline KernelPath kernel_path() { return loaded_kernel; }

// The path's name: "scalar", "sse2" or "avx2".
const char* kernel_name(KernelPath path);

}  // namespace core
}  // namespace mrrlife

#endif
