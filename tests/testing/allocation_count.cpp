#include "tests/testing/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements live apart from the tests: defined where a test's own allocations are
// inlined, a delete that frees with free() reads to the compiler as a mismatched pair.
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

namespace varno::testing {

long AllocationCount() { return g_allocations.load(); }

}  // namespace varno::testing

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Every form that allocates with malloc frees with free, so no pairing mixes the two.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
