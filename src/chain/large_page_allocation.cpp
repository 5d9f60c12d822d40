// The global allocation functions of lotaein and lotamain: malloc and free as before, with large
// blocks marked for huge pages (see chain/large_pages.h). All the replaceable forms that pair up
// are replaced together, so that every block goes back the way it came (also under a sanitizer,
// which checks that); the aligned forms stay the library's.
#include <cstdlib>
#include <new>

#include "chain/large_pages.h"

void* operator new(std::size_t size) {
  if (void* p = lota::chain::MallocLarge(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return lota::chain::MallocLarge(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return lota::chain::MallocLarge(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
