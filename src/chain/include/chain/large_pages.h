// Large blocks of memory on transparent huge pages.
//
// The solver's big arrays (the design rows, the normal matrix, the factor with several hundred MB)
// are touched once page by page when they are filled. Each first touch of a 4 KiB page is a page
// fault, and on a virtual machine a fault costs several microseconds: for the factor of a
// 100 000-point network alone about 90 000 of them. The kernel hands out 2 MiB pages instead for
// memory marked with madvise(MADV_HUGEPAGE) (the system setting "madvise"), 512 times fewer
// faults, and the factorisation's scattered accesses miss the TLB less often.
#pragma once

#include <cstddef>

namespace lota::chain {

// Blocks from this size on are marked for huge pages.
inline constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

// Marks the whole 2 MiB pages within [p, p + size) for huge pages when size is at least
// kLargeBlock. Only a hint: nothing changes for the program when the system does not follow it.
void AdviseHugePages(void* p, std::size_t size) noexcept;

// malloc that marks large blocks for huge pages; the block is released with free().
void* MallocLarge(std::size_t size) noexcept;

// Lets CHOLMOD allocate through MallocLarge (and calloc / realloc with the same marking), so that
// the factor lies on huge pages. Call before the first CHOLMOD call.
void UseHugePagesInCholmod() noexcept;

}  // namespace lota::chain
