#include "chain/large_pages.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace lota::chain {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void AdviseHugePages(void* p, std::size_t size) noexcept {
  if (p == nullptr || size < kLargeBlock) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(kHugePage - 1);
  // A failure (a kernel without transparent huge pages) leaves the block as it is.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void* MallocLarge(std::size_t size) noexcept {
  void* p = std::malloc(size);
  AdviseHugePages(p, size);
  return p;
}

void* CallocLarge(std::size_t count, std::size_t size) noexcept {
  void* p = std::calloc(count, size);
  // calloc takes a large block fresh from the kernel (already zero) without touching it, so the
  // advice still comes before the first fault.
  if (p && size != 0 && count <= SIZE_MAX / size) AdviseHugePages(p, count * size);
  return p;
}

void* ReallocLarge(void* old, std::size_t size) noexcept {
  void* p = std::realloc(old, size);
  AdviseHugePages(p, size);
  return p;
}

}  // namespace lota::chain
