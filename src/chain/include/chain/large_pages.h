// Large blocks of memory on transparent huge pages.
//
// The big arrays of lotaein and lotamain (the design rows, the normal matrix, the factor with
// several hundred MB at 100 000 points) are touched page by page when they are filled. Each first
// touch of a 4 KiB page is a page fault, and on a virtual machine a fault costs several
// microseconds: for the factor of a 100 000-point network alone about 90 000 of them. The kernel
// hands out 2 MiB pages instead for memory marked with madvise(MADV_HUGEPAGE) (the system setting
// "madvise"), 512 times fewer faults, and scattered accesses miss the TLB less often.
//
// lotaein and lotamain link the object library lota_large_page_allocation, which replaces the
// global operator new and delete: every allocation still comes from malloc and goes back to free,
// and blocks from kLargeBlock on are marked.
#pragma once

#include <cstddef>

namespace lota::chain {

// Blocks from this size on are marked for huge pages.
inline constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

// Marks the whole 2 MiB pages within [p, p + size) for huge pages when size is at least
// kLargeBlock. Only a hint: nothing changes for the program when the system does not follow it.
void AdviseHugePages(void* p, std::size_t size) noexcept;

// malloc, calloc and realloc that mark large blocks for huge pages; blocks go back with free().
void* MallocLarge(std::size_t size) noexcept;
void* CallocLarge(std::size_t count, std::size_t size) noexcept;
void* ReallocLarge(void* old, std::size_t size) noexcept;

}  // namespace lota::chain
