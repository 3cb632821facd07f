// Replaces the global operator new and delete with ones that count: every
// allocation of the program goes through them.
#include "heap.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace korvex::bench {

namespace {
// These start as constants, before any constructor runs, so allocations made by static
// initializers are counted as well.
std::size_t in_use = 0;
std::size_t peak = 0;
std::size_t mark = 0;

void* Take(std::size_t n, std::size_t align) {
  // Plain new passes 0 and gets malloc, with at least one byte, since new must not return null.
  // aligned_alloc gets a size rounded up to a multiple of the alignment: 100 bytes at 64 become
  // 128.
  void* p = align <= alignof(std::max_align_t) ? std::malloc(n == 0 ? 1 : n)
                                               : std::aligned_alloc(align, (n + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  // Counts the block's usable size, not n, since Give can ask for the same figure again without
  // being told the size.
  in_use += malloc_usable_size(p);
  if (in_use > peak) peak = in_use;
  return p;
}

void Give(void* p) {
  if (p == nullptr) return;
  in_use -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

std::size_t HeapInUse() { return in_use; }
// Lowering the peak along with the mark keeps their difference from going below zero. With 1000
// bytes in use at the mark, a rise to 1500 and a fall to 900, the result is 500.
void MarkHeap() { peak = mark = in_use; }
std::size_t HeapPeakSinceMark() { return peak - mark; }

}  // namespace korvex::bench

using korvex::bench::Give;
using korvex::bench::Take;

void* operator new(std::size_t n) { return Take(n, 0); }
void* operator new[](std::size_t n) { return Take(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return Take(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return Take(n, static_cast<std::size_t>(a)); }
// This form reports failure as null, so the exception from Take must not leave it.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Take(n, 0);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Take(n, 0);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Give(p); }
