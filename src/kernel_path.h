// The kernel path of the small-sample sort, chosen once when the library loads.
#ifndef MRRLIFE_KERNEL_PATH_H
#define MRRLIFE_KERNEL_PATH_H

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#define MRRLIFE_HAVE_SSE2 1
#endif

namespace mrrlife {
namespace core {

// The paths in order of preference; each gives the same values.  SSE2 is
// part of every x86-64 processor.
enum class KernelPath { scalar = 0, sse2 = 1 };

// The path in use: the best one this build runs, or the one named by the
// environment variable MRRLIFE_KERNEL ("scalar" or "sse2") when the library
// was loaded, if this build has it.  An unknown name, or a path this build
// lacks, falls back to the best path it has below.
extern const KernelPath loaded_kernel;
inline KernelPath kernel_path() { return loaded_kernel; }

// The path's name: "scalar" or "sse2".
const char* kernel_name(KernelPath path);

}  // namespace core
}  // namespace mrrlife

#endif
