#pragma once
/// Small 2-D array types of the spectral code.
///
/// Storage is contiguous with the first (x) index fastest: element (i, j) is `data()[i + nx*j]`,
/// indices from 0. Memory is 64-byte aligned so FFTW can use its vector kernels on it.
/// A real field on a grid is a `field2d` (nx by ny); a half spectrum is a `spectrum2d`
/// (nx/2+1 by ny, kx >= 0 on the first index, ky in transform order on the second).
#include <algorithm>
#include <cassert>
#include <complex>
#include <cstddef>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace nerix {

/// Allocator with 64-byte alignment.
template <class T>
struct aligned_allocator {
  using value_type = T;
  static constexpr std::align_val_t alignment{64};
  aligned_allocator() noexcept = default;
  template <class U>
  aligned_allocator(const aligned_allocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, alignment); }
  template <class U>
  bool operator==(const aligned_allocator<U>&) const noexcept { return true; }
};

template <class T>
using aligned_vector = std::vector<T, aligned_allocator<T>>;

using complex = std::complex<double>;

/// Owning 2-D array, x fastest, 0-based.
template <class T>
class array2d {
 public:
  array2d() = default;
  array2d(int nx, int ny, const T& value = T{})
      : nx_(nx), ny_(ny), data_(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), value) {}

  int nx() const { return nx_; }
  int ny() const { return ny_; }
  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }

  T& operator()(int i, int j) {
    assert(i >= 0 && i < nx_ && j >= 0 && j < ny_);
    return data_[static_cast<std::size_t>(i) + static_cast<std::size_t>(nx_) * static_cast<std::size_t>(j)];
  }
  const T& operator()(int i, int j) const {
    assert(i >= 0 && i < nx_ && j >= 0 && j < ny_);
    return data_[static_cast<std::size_t>(i) + static_cast<std::size_t>(nx_) * static_cast<std::size_t>(j)];
  }
  T& operator[](std::size_t n) { return data_[n]; }
  const T& operator[](std::size_t n) const { return data_[n]; }

  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  std::span<T> span() { return {data_.data(), data_.size()}; }
  std::span<const T> span() const { return {data_.data(), data_.size()}; }
  auto begin() { return data_.begin(); }
  auto end() { return data_.end(); }
  auto begin() const { return data_.begin(); }
  auto end() const { return data_.end(); }

  void fill(const T& value) { std::fill(data_.begin(), data_.end(), value); }
  /// Resizes to nx by ny; the contents are unspecified afterwards unless `value` is given.
  void resize(int nx, int ny, const T& value = T{}) {
    nx_ = nx;
    ny_ = ny;
    data_.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), value);
  }

 private:
  int nx_ = 0;
  int ny_ = 0;
  aligned_vector<T> data_;
};

/// Non-owning 2-D view on contiguous storage, x fastest, 0-based (for example one half of an
/// ODE state vector seen as a field).
template <class T>
class view2d {
 public:
  view2d() = default;
  view2d(T* data, int nx, int ny) : data_(data), nx_(nx), ny_(ny) {}
  /// A view on mutable elements also serves where a read-only view is asked for.
  template <class U>
    requires std::is_convertible_v<U*, T*>
  view2d(const view2d<U>& v) : data_(v.data()), nx_(v.nx()), ny_(v.ny()) {}
  template <class U>
  view2d(array2d<U>& a) : data_(a.data()), nx_(a.nx()), ny_(a.ny()) {}
  template <class U>
  view2d(const array2d<U>& a) : data_(a.data()), nx_(a.nx()), ny_(a.ny()) {}

  int nx() const { return nx_; }
  int ny() const { return ny_; }
  std::size_t size() const { return static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_); }
  T& operator()(int i, int j) const {
    assert(i >= 0 && i < nx_ && j >= 0 && j < ny_);
    return data_[static_cast<std::size_t>(i) + static_cast<std::size_t>(nx_) * static_cast<std::size_t>(j)];
  }
  T& operator[](std::size_t n) const { return data_[n]; }
  T* data() const { return data_; }
  std::span<T> span() const { return {data_, size()}; }

 private:
  T* data_ = nullptr;
  int nx_ = 0;
  int ny_ = 0;
};

using field2d = array2d<double>;
using spectrum2d = array2d<complex>;
using field_view = view2d<double>;
using const_field_view = view2d<const double>;
using spectrum_view = view2d<complex>;
using const_spectrum_view = view2d<const complex>;

}  // namespace nerix
