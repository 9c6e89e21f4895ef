#pragma once
/// Helpers of the getters of every model and kinematics: the copies between their own arrays and
/// the caller's views (`get_X_into`: no allocation, shapes checked by `assert` only), and the
/// new arrays of the `get_X` forms.
#include <algorithm>
#include <cassert>

#include "numerics/array2d.hpp"

namespace nerix {

/// Copies the array `from` into the view `to` of the same shape.
template <class T>
void copy_into(const array2d<T>& from, view2d<T> to) {
  assert(to.nx() == from.nx() && to.ny() == from.ny());
  std::copy(from.begin(), from.end(), to.data());
}

/// Copies the view `from` into the array `to` of the same shape.
template <class T>
void copy_into(view2d<const T> from, array2d<T>& to) {
  assert(to.nx() == from.nx() && to.ny() == from.ny());
  std::copy(from.data(), from.data() + from.size(), to.data());
}

/// Copies the field `from` into the field `to` of the same shape (both views, for example halves
/// of a state vector).
inline void copy_into(const_field_view from, field_view to) {
  assert(to.nx() == from.nx() && to.ny() == from.ny());
  std::copy(from.data(), from.data() + from.size(), to.data());
}

/// A new (nx, ny) array filled by the getter `get` of `object`, a `get_X_into` member called with
/// `args` and then the array: the `get_X` form of that getter.
template <class T, class Object, class Get, class... Args>
array2d<T> new_array(int nx, int ny, Object& object, Get get, const Args&... args) {
  array2d<T> out(nx, ny);
  (object.*get)(args..., out);
  return out;
}

}  // namespace nerix
