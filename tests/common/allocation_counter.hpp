#pragma once
// Counts the calls of the global allocation functions, for the tests that a hot path allocates
// nothing, and the bytes they hold, for the tests of what a run holds. Including this header
// replaces the global operator new and delete of the whole test program, so exactly one source
// file of a program includes it (replacement functions may not be inline: a second inclusion would
// define them twice). A block counts what the C library gives it (malloc_usable_size), its
// rounding included.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace nerix::test {

namespace allocation_counter_detail {
// Process-wide by nature: the replaced operator new of the program counts here.
inline std::atomic<long> count{0};
inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};

inline void* allocate(std::size_t size, std::size_t alignment) {
  ++count;
  if (size == 0) size = 1;
  void* p = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else if (posix_memalign(&p, alignment, size) != 0) {
    p = nullptr;
  }
  if (p == nullptr) throw std::bad_alloc();
  const long long now = live += static_cast<long long>(malloc_usable_size(p));
  long long seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return p;
}

inline void release(void* p) noexcept {
  if (p == nullptr) return;
  live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace allocation_counter_detail

// Number of allocations made while `body` runs.
template <class Body>
long allocations_of(Body&& body) {
  const long before = allocation_counter_detail::count.load();
  body();
  return allocation_counter_detail::count.load() - before;
}

// The most bytes held at once through operator new while `body` ran, beyond those held when it
// began.
template <class Body>
long long peak_bytes_of(Body&& body) {
  const long long before = allocation_counter_detail::live.load();
  allocation_counter_detail::peak = before;
  body();
  return allocation_counter_detail::peak.load() - before;
}

}  // namespace nerix::test

void* operator new(std::size_t size) { return nerix::test::allocation_counter_detail::allocate(size, 0); }
void* operator new[](std::size_t size) { return nerix::test::allocation_counter_detail::allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return nerix::test::allocation_counter_detail::allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return nerix::test::allocation_counter_detail::allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { nerix::test::allocation_counter_detail::release(p); }
void operator delete[](void* p) noexcept { nerix::test::allocation_counter_detail::release(p); }
void operator delete(void* p, std::size_t) noexcept { nerix::test::allocation_counter_detail::release(p); }
void operator delete[](void* p, std::size_t) noexcept { nerix::test::allocation_counter_detail::release(p); }
void operator delete(void* p, std::align_val_t) noexcept {
  nerix::test::allocation_counter_detail::release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  nerix::test::allocation_counter_detail::release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  nerix::test::allocation_counter_detail::release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  nerix::test::allocation_counter_detail::release(p);
}
