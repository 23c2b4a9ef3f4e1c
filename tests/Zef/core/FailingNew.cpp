/*
 * Sends every form of new defined here through one malloc-based function that counts and injects
 * failures, and pairs each delete with free.
 */
#include "Zef/core/FailingNew.h"

#include <cstdlib>

namespace FailingNew {

bool counting = false;
std::size_t allocations = 0;
thread_local bool failNext = false;
thread_local int failIn = 0;

namespace {
void* allocate(std::size_t size) {
   if (counting) ++allocations;
   // With failIn at 3, two allocations pass and the third brings it to 0 and throws; it rests at
   // 0, which failEachAllocation reads as reached. A set failNext short-circuits this, leaving
   // failIn untouched.
   if (failNext || (failIn > 0 && --failIn == 0)) {
      failNext = false;
      throw std::bad_alloc();
   }
   // malloc(0) may return null, which would pass for exhaustion here, so an empty request takes
   // one byte.
   if (void* p = std::malloc(size ? size : 1)) return p;
   throw std::bad_alloc();
}
}  // namespace

}  // namespace FailingNew

// Every form without alignment is replaced, so that each allocation is
// returned to the allocator that made it.
void* operator new(std::size_t size) { return FailingNew::allocate(size); }
void* operator new[](std::size_t size) { return FailingNew::allocate(size); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
   // An injected failure must reach nothrow callers as null, since an exception leaving a noexcept
   // function ends the process.
   try {
      return FailingNew::allocate(size);
   } catch (...) {
      return nullptr;
   }
}
void* operator new[](std::size_t size, std::nothrow_t const& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::nothrow_t const&) noexcept { std::free(p); }
void operator delete[](void* p, std::nothrow_t const&) noexcept { std::free(p); }
