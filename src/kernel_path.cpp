// The kernel path read from MRRLIFE_KERNEL when the library loads.
#include "kernel_path.h"

#include <cstdlib>
#include <cstring>

namespace mrrlife {
namespace core {

namespace {

KernelPath best_path() {
#if defined(MRRLIFE_HAVE_AVX2)
  __builtin_cpu_init();  // while a library loads, the processor may not be read yet
  if (__builtin_cpu_supports("avx2")) return KernelPath::avx2;
#endif
#if defined(MRRLIFE_HAVE_SSE2)
  return KernelPath::sse2;
#else
  return KernelPath::scalar;
#endif
}

KernelPath chosen_path() {
  const KernelPath best = best_path();
  const char* name = std::getenv("MRRLIFE_KERNEL");
  if (name == nullptr) return best;
  KernelPath asked = best;
  if (std::strcmp(name, "scalar") == 0) asked = KernelPath::scalar;
  else if (std::strcmp(name, "sse2") == 0) asked = KernelPath::sse2;
  else if (std::strcmp(name, "avx2") == 0) asked = KernelPath::avx2;
  return static_cast<int>(asked) < static_cast<int>(best) ? asked : best;
}

}  // namespace

// Read once, while the library is loaded.
extern const KernelPath loaded_kernel = chosen_path();

const char* kernel_name(KernelPath path) {
  switch (path) {
  case KernelPath::scalar: return "scalar";
  case KernelPath::sse2: return "sse2";
  case KernelPath::avx2: return "avx2";
  }
  return "scalar";
}

}  // namespace core
}  // namespace mrrlife
