#pragma once
// Measures the bytes a test program holds through the global allocation functions: the most that
// were live at once while a call ran. Including this header replaces the global operator new and
// delete of the whole test program, so exactly one source file of a program includes it
// (replacement functions may not be inline: a second inclusion would define them twice), and no
// file of the program includes allocation_counter.hpp. Each block counts what the C library gives
// it (malloc_usable_size), its rounding included.
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace nerix::test {

namespace heap_meter_detail {
// Process-wide by nature: the replaced operator new of the program counts here.
inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};

inline void* allocate(std::size_t size, std::size_t alignment) {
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
}  // namespace heap_meter_detail

// The most bytes live at once through operator new while `body` ran, beyond those live when it
// began.
template <class Body>
long long peak_bytes_of(Body&& body) {
  const long long before = heap_meter_detail::live.load();
  heap_meter_detail::peak = before;
  body();
  return heap_meter_detail::peak.load() - before;
}

}  // namespace nerix::test

void* operator new(std::size_t size) { return nerix::test::heap_meter_detail::allocate(size, 0); }
void* operator new[](std::size_t size) { return nerix::test::heap_meter_detail::allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return nerix::test::heap_meter_detail::allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return nerix::test::heap_meter_detail::allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { nerix::test::heap_meter_detail::release(p); }
void operator delete[](void* p) noexcept { nerix::test::heap_meter_detail::release(p); }
void operator delete(void* p, std::size_t) noexcept { nerix::test::heap_meter_detail::release(p); }
void operator delete[](void* p, std::size_t) noexcept { nerix::test::heap_meter_detail::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { nerix::test::heap_meter_detail::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { nerix::test::heap_meter_detail::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  nerix::test::heap_meter_detail::release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  nerix::test::heap_meter_detail::release(p);
}
