// Working arrays of the pivotal engine: obtained without throwing, in huge pages when large.
#ifndef MRRLIFE_STORAGE_H
#define MRRLIFE_STORAGE_H

#include <cstddef>
#include <cstdlib>
#include <limits>

#include "call_boundary.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mrrlife {
namespace core {

// An array obtained without throwing and without touching its memory, so
// that storage which cannot be had is refused at once and storage that is
// never written costs no physical memory.  Large arrays are asked for in
// huge pages where the system offers them, which saves most of the page
// faults of their first writes.
template <typename T>
class Storage {
public:
  Storage() = default;
  ~Storage() { std::free(data_); }
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // false when the memory cannot be had; a count of 0 needs none
  bool allocate(std::size_t count) {
    release();
    if (count == 0) return true;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
    const std::size_t bytes = count * sizeof(T);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::size_t huge = std::size_t(1) << 21;
    if (bytes >= 2 * huge) {
      void* p = nullptr;
      if (posix_memalign(&p, huge, bytes) != 0) return false;
      madvise(p, bytes, MADV_HUGEPAGE);  // advice only: its failure changes nothing
      data_ = static_cast<T*>(p);
      return true;
    }
#endif
    data_ = static_cast<T*>(std::malloc(bytes));
    return data_ != nullptr;
  }
  void release() {
    std::free(data_);
    data_ = nullptr;
  }
  T* get() const { return data_; }

private:
  T* data_ = nullptr;
};

}  // namespace core

[[noreturn]] inline void out_of_memory() { matrix_failure(Failure::bad_alloc, text::out_of_memory); }

// Storage of `count` elements, or the out-of-memory failure.
template <typename T>
void allocate(core::Storage<T>& s, std::size_t count) {
  if (!s.allocate(count)) out_of_memory();
}

}  // namespace mrrlife

#endif
